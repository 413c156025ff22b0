#include "app/ProgramEntry.h"

int main(int argc, char** argv)
{
    return tevrok::ProgramEntry::run(argc, argv);
}
