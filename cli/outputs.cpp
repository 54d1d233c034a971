#include "outputs.h"

#include "console.h"
#include "replace.h"
#include "sinks.h"

#include <utility>

namespace {

// A spool that counts what it holds.
class TCountedSpool final : public TBlockTarget {
public:
    explicit TCountedSpool(OSFile::THandle File) noexcept : File(File) {}
    ~TCountedSpool() { OSFile::Close(File); }
    TCountedSpool(const TCountedSpool&) = delete;
    TCountedSpool& operator=(const TCountedSpool&) = delete;

    int Write(const char* Bytes, std::size_t Size) noexcept override {
        std::size_t Stored = 0;
        const int Failed = OSFile::WriteAll(File, Bytes, Size, &Stored);
        Held += Stored;
        return Failed;
    }

    const OSFile::THandle File;
    std::uint64_t Held = 0;
};

} // namespace

// One output, from its name to its place.
class TOutputs::TOutput {
public:
    TOutput(const std::string& Given, bool Durable)
        : Name(Given == "-" ? "standard output" : Given), Stream(StreamNamed(Given, Name)) {
        if (!Stream) Named(Name, [&] { File.emplace(Given, std::nullopt, Durable); });
    }

    // The same file as Other: one that exists, or the same new name. A device such as /dev/null
    // takes both.
    bool SameFileAs(const TOutput& Other) const {
        if (!File || !Other.File) return false;
        const std::optional<OSFile::THandle> Mine = File->File(), Theirs = Other.File->File();
        if (Mine && Theirs) return SameFile(*Mine, *Theirs) && !IsCharacterDevice(*Mine);
        return !Mine && !Theirs && SameNewName(Name, Other.Name);
    }
    // Both are one stream: what is written to either goes to the same place.
    bool SharesStreamWith(const TOutput& Other) const {
        return Stream && Other.Stream && SameStream(*Stream, *Other.Stream);
    }
    // The input is Input: refused where it would be emptied before it is read.
    void CheckInput(OSFile::THandle Input) {
        const std::optional<OSFile::THandle> Mine = Stream ? Stream : File->File();
        if (!Mine || !SameFile(*Mine, Input, true)) return;
        if (Stream || File->InPlace()) throw TUsageFailure{"'" + Name + "' is the input file"};
        File->KeepUntilPlaced();
    }
    // Waits for the page in a spool, when it goes to the page's stream.
    void FollowPage() {
        Waiting = std::make_unique<TCountedSpool>(OpenStreamSpool(*Stream, SpoolName));
    }

    void Start() {
        if (File) Named(Name, [&] { File->Start(); });
        if (Waiting)
            Sink = std::make_unique<TNamedSink>(SpoolName, *Waiting);
        else if (File)
            Sink = std::make_unique<TNamedSink>(Name, *File);
        else
            Sink = std::make_unique<TNamedSink>(Name, *Stream, false);
        if (Stream) WidenPipe(*Stream);
    }
    TTextSink& Text() { return *Sink; }

    // Everything written and closed; a text that waited follows on its stream.
    void Finish() {
        Sink->Finish();
        if (Waiting) {
            if (const int Failed = OSFile::CopyData(Waiting->File, *Stream, Waiting->Held, false))
                FailNamed(Name, Failed);
        }
    }
    void Prepare() {
        if (File) Named(Name, [&] { File->Prepare(); });
    }
    void Place() {
        if (File) Named(Name, [&] { File->Place(); });
    }
    void Unplace() noexcept {
        if (File) File->Unplace();
    }
    // Placing it can be taken back.
    bool Reversible() const noexcept { return !File || File->IsNew(); }

    const std::string Name; // in messages

private:
    std::optional<OSFile::THandle> Stream;
    std::optional<TReplacement> File;
    std::unique_ptr<TCountedSpool> Waiting;
    std::string SpoolName;
    std::unique_ptr<TNamedSink> Sink;
};

TOutputs::TOutputs(const std::string& HtmlName, const std::optional<std::string>& LogName,
                   bool Durable)
    : Html(std::make_unique<TOutput>(HtmlName, Durable)) {
    if (!LogName) return;
    Log = std::make_unique<TOutput>(*LogName, Durable);
    if (Html->SameFileAs(*Log)) throw TUsageFailure{"'-o' and '-l' name the same file"};
    if (Html->SharesStreamWith(*Log)) Log->FollowPage();
}

TOutputs::~TOutputs() = default;

void TOutputs::CheckInput(const TFileSource& Input) {
    Html->CheckInput(Input.Handle());
    if (Log) Log->CheckInput(Input.Handle());
}

void TOutputs::Start() {
    Html->Start();
    if (Log)
        Log->Start();
    else
        Dropped = std::make_unique<TDropped>();
}

TTextSink& TOutputs::HtmlSink() {
    return Html->Text();
}

TTextSink& TOutputs::LogSink() {
    return Log ? Log->Text() : *Dropped;
}

void TOutputs::Finish() {
    Html->Finish();
    if (Log) Log->Finish();
}

void TOutputs::Commit() {
    // From here to the end no signal can stop the program halfway: one arriving now finds the
    // run done, as if it had come after.
    HoldSignals();
    // Neither file changes until both texts are on the disk and have their room.
    Html->Prepare();
    if (Log) Log->Prepare();
    if (!Log) return Html->Place();
    // What can be taken back goes first: should the other fail, it is.
    TOutput& First = Html->Reversible() ? *Html : *Log;
    TOutput& Second = &First == Html.get() ? *Log : *Html;
    First.Place();
    try {
        Second.Place();
    } catch (...) {
        First.Unplace();
        throw;
    }
}
