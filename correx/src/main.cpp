// correx: the recorder.
#include "record_main.h"

int main(int argc, char** argv) { return RecordMain(argc, argv); }
