// The C file of the Wine end-to-end runs: three functions for JOIN, a main for MERGE.
long long twice(long long *a) { return *a * 2; }

long long thrice(long long *a) { return *a * 3; }

int main(long long *a, long long *b) {
    *b = twice(a) + thrice(a);
    return 0;
}
