#include "lib/run_application.hpp"

// The program's entry point: everything happens in run_application.
int main_entry() { veltor::run_application(); }

int main() { return main_entry(); }
