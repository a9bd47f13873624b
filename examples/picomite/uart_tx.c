/*
 * uart_tx.c - sends a string as a serial line would, 9600 baud, 8 data bits, no parity,
 * one stop bit, on any GPIO: bit-banged through the RP2040's single-cycle I/O block, the
 * bits timed with the firmware's uSec.
 *
 *     SETPIN GP5, DOUT
 *     UART_TX 5, "Hello"   ' the GPIO number, then the text
 *
 * A bit at 9600 baud lasts 104.17 us: uSec(104) and the few cycles around it come to
 * within 0.1 % of that, far inside what a receiver takes (about 2 %).
 */
#include "picomite.h"

#define BIT_US 104

void main(long long *gpio, unsigned char *text)
{
    unsigned int line = 1u << (int)*gpio;
    int i, bit;
    SIO_GPIO_OUT_SET = line; /* idle: high */
    SIO_GPIO_OE_SET = line;
    uSec(BIT_US * 10); /* a whole idle character first, for the receiver to settle */
    for (i = 1; i <= text[0]; i++) {
        unsigned int frame = (unsigned int)text[i] << 1 | 0x200; /* start 0, 8 bits from bit 0, stop 1 */
        for (bit = 0; bit < 10; bit++) {
            if (frame & 1)
                SIO_GPIO_OUT_SET = line;
            else
                SIO_GPIO_OUT_CLR = line;
            frame >>= 1;
            uSec(BIT_US);
        }
    }
}
