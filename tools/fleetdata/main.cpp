// Placeholder body until this module is written.
int main() { return 0; }
