' uart_tx.bas - sends text at 9600 baud on GP5, bit-banged by a CSUB (a second serial
' port on any pin). The CSUB comes from uart_tx.c:
'     tarnwick merge uart_tx.c --board picomite --into uart_tx.bas
' and runs on the PC with its waveform in a Value Change Dump (PulseView, GTKWave):
'     tarnwick run uart_tx.c --board picomite --pins uart.vcd 5 "Hello"
SETPIN GP5, DOUT
PIN(GP5) = 1
UART_TX 5, "Hello from the PicoMite" + CHR$(13) + CHR$(10)
