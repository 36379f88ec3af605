/* An empty program, linked static: the least a process can cost to start and
 * end, to set modbake's start-up against. */
int main(void) { return 0; }
