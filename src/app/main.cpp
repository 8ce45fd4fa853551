#include "app/Application.h"

int main(int argc, char** argv)
{
    return wisp::runApplication(argc, argv);
}
