// A failure of xml2html's that names the file it met: "xml2html: NAME: MESSAGE", exit status 1,
// and how the error table's errors become one.
#pragma once

#include "errors.h"
#include "osfile.h"

#include <string>

// A failure that names a file: "xml2html: NAME: MESSAGE", exit status 1.
struct TFileFailure {
    std::string Name;
    std::string Message;
};

// Runs Act, and returns what it returns; the error table's error that it raises becomes a
// TFileFailure that names Name.
template <class Action>
decltype(auto) Named(const std::string& Name, Action Act) {
    try {
        return Act();
    } catch (const EInOutError& Error) {
        throw TFileFailure{Name, Error.what()};
    }
}

// Raises the error table's error for the system's error number Number as a TFileFailure of Name.
[[noreturn]] inline void FailNamed(const std::string& Name, int Number) {
    try {
        OSFile::RaiseError(Number);
    } catch (const EInOutError& Error) {
        throw TFileFailure{Name, Error.what()};
    }
}
