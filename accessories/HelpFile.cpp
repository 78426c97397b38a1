/*
 * Builds the manual's path and the viewer's command line from the program's directory, adding no
 * quotes around the path.
 */
#include "accessories/HelpFile.h"

#include "accessories/DosPathJoin.h"

namespace corvane {

std::string HelpFilePath(const std::string& programDirectory) {
    return accessories::JoinDosPath(programDirectory, HelpFileName);
}

std::string HelpCommandLine(const std::string& programDirectory) {
    return HelpViewerCommand + HelpFilePath(programDirectory);
}

}  // namespace corvane
