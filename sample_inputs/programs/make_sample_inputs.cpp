// make_sample_inputs DIR: writes a synthetic input set for a run into DIR.
#include <iostream>

#include "sample_inputs/sample_inputs.h"
#include "textout/textout.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample_inputs DIR\n"
                 "  writes Bz.dat and hbooks/{lam,sqw,gradx,zt9-parab-xy,psm}.hbook into DIR\n";
    return 2;
  }
  try {
    sample_inputs::write_sample_inputs(argv[1], textout::console());
  } catch (const std::exception& e) {
    std::cerr << "make_sample_inputs: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
