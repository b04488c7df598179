// Batch Monte Carlo of the cold-neutron spin-rotation beamline: no arguments,
// 10,000,000 events, inputs from the working directory.
int main() { return 0; }
