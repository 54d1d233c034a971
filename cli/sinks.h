// The sinks that xml2html's outputs write through, the same on every system.
#pragma once

#include "outputfile.h"
#include "streams.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A file sink whose failures name its file.
class TNamedSink final : public TOutputFile {
public:
    TNamedSink(std::string Shown, OSFile::THandle File, bool Owns)
        : TOutputFile(File, Owns, TWriter::Thread), Name(std::move(Shown)) {}
    TNamedSink(std::string Shown, TBlockTarget& Target)
        : TOutputFile(Target, TWriter::Thread), Name(std::move(Shown)) {}

    void Lend(std::string_view Bytes) override {
        Named(Name, [this, Bytes] { TOutputFile::Lend(Bytes); });
    }
    void Flush() override {
        Named(Name, [this] { TOutputFile::Flush(); });
    }
    void Finish() {
        Named(Name, [this] { Close(); });
    }

protected:
    void Overflow(std::size_t More) override {
        Named(Name, [this, More] { TOutputFile::Overflow(More); });
    }

private:
    std::string Name;
};

// Takes the log when none was asked for.
class TDropped final : public TTextSink {
public:
    void Lend(std::string_view) override {}

protected:
    void Overflow(std::size_t More) override {
        if (Block.size() < More) Block.resize(More);
        SetBlock(Block.data(), 0, Block.size());
    }

private:
    std::vector<char> Block = std::vector<char>(std::size_t{64} * 1024);
};
