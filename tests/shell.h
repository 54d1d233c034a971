// A shell for the tests that run xml2html as a user would: quoting a word for it, and running a
// script. POSIX systems only.
#pragma once

#include <cstdio>
#include <string>

// Arg as one word of a shell script, whatever it holds.
inline std::string Quote(const std::string& Arg) {
    std::string Quoted = "'";
    for (char Ch : Arg)
        Quoted += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
    return Quoted + "'";
}

// Runs Script with sh; returns its standard output, with standard error in it.
inline std::string Shell(const std::string& Script) {
    const std::string Command = "sh -c " + Quote(Script) + " 2>&1";
    std::string Output;
    if (std::FILE* Pipe = ::popen(Command.c_str(), "r")) {
        char Block[4096];
        for (std::size_t Got; (Got = std::fread(Block, 1, sizeof Block, Pipe)) > 0;)
            Output.append(Block, Got);
        ::pclose(Pipe);
    }
    return Output;
}
