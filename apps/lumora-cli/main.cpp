#include <cstdio>
int main() { std::puts("lumora-cli"); return 0; }
