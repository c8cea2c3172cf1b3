#include "convert/driver.h"

int main(int argc, char** argv) { return tridicka::Main(argc, argv); }
