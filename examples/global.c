/* What a CSUB cannot do: keep a global variable. It lives in .data, which is not part of
 * the CSUB, so on the CMM2 the code reads and writes memory that belongs to something
 * else. "tarnwick run global.c 3" shows where it goes wrong. */
long long counter = 5;

void main(long long *a)
{
    counter += *a;
    *a = counter;
}
