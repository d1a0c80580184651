/*
 * Hands the arguments after the program name to run.
 */
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
  return quarn::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
