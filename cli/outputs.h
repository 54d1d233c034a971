// Where xml2html's two texts go: a name that stands for a standard stream is written through
// that stream; any other is written over as replace.h says, the same on every system.
#pragma once

#include "streams.h"
#include "textsink.h"

#include <memory>
#include <optional>
#include <string>

// Names given that cannot work together: exit status 2, nothing written.
struct TUsageFailure {
    std::string Problem;
};

// The page and the log (Log absent: the log is dropped), from naming them to placing them.
// Unless placed, every output stays as it was, except one written in place.
class TOutputs {
public:
    // Opens both outputs, or the folders of new ones, and checks them; nothing changes yet.
    // Without Durable, the files are not waited for on the disk. Throws TUsageFailure when both
    // name the same file, and TFileFailure when one cannot be written.
    TOutputs(const std::string& Html, const std::optional<std::string>& Log, bool Durable = true);
    ~TOutputs();
    TOutputs(const TOutputs&) = delete;
    TOutputs& operator=(const TOutputs&) = delete;

    // Throws TUsageFailure when an output that would be written in place is the file Input:
    // emptied first, it would be read empty.
    void CheckInput(const TFileSource& Input);

    // Empties the outputs written in place and starts the writers. Throws TFileFailure.
    void Start();
    TTextSink& HtmlSink();
    TTextSink& LogSink();
    // Writes everything out (a log bound for the page's stream after the page) and closes.
    // Throws TFileFailure.
    void Finish();
    // Gives the files their texts: both, or where the second fails, the first is left as it is
    // then, and a file this run made for it is removed. Throws TFileFailure.
    void Commit();

    class TOutput;

private:
    std::unique_ptr<TOutput> Html;
    std::unique_ptr<TOutput> Log;
    std::unique_ptr<TTextSink> Dropped;
};
