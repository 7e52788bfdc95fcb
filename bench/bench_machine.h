#pragma once

// Prints the load average and the processor, what the machine was doing while it was measured.
void print_machine();
