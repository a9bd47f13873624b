// The C file of the Wine refusal: a table of function pointers holds absolute addresses,
// which the Windows tool must refuse as the command line does.
static long long add(long long a, long long b) { return a + b; }
static long long subtract(long long a, long long b) { return a - b; }

static long long (*const operations[2])(long long, long long) = {add, subtract};

void main(long long *result, long long *a, long long *b, long long *op)
{
    *result = operations[*op & 1](*a, *b);
}
