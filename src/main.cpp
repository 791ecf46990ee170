/*
 * Entry point; zorv::run's return value becomes the process exit status.
 */
#include "app/run.h"

int main() { return zorv::run(); }
