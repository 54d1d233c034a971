#include "replace.h"

#include "errors.h"

#include <utility>

namespace {

[[noreturn]] void Raise(int Number) {
    if (Number == OSFile::Unsupported) throw EInOutError(TInOutCode::AccessDenied);
    OSFile::RaiseError(Number);
}

bool EndsWithSeparator(const std::string& Name) {
#ifdef _WIN32
    return !Name.empty() && (Name.back() == '/' || Name.back() == '\\');
#else
    return !Name.empty() && Name.back() == '/';
#endif
}

} // namespace

TReplacement::TReplacement(std::string FileName, std::optional<std::uint64_t> Size)
    : Name(std::move(FileName)) {
    try {
        int Failed = OSFile::OpenExisting(Name, Target);
        HaveTarget = Failed == 0;
        if (!HaveTarget && !OSFile::Missing(Failed)) Raise(Failed);
        // Only a folder could be meant by a name that ends in a separator: opening says so.
        if ((!HaveTarget || OSFile::IsRegularFile(Target)) && !EndsWithSeparator(Name)) {
            Failed = OSFile::OpenSpool(Name, Spool, Nameable);
            Spooling = Failed == 0;
            // A new name in a folder that does not exist.
            if (!HaveTarget && OSFile::Missing(Failed))
                throw EInOutError(TInOutCode::InvalidFilename);
        }
        // A text of known size is spooled only where both copies fit.
        if (Spooling && Size &&
            (OSFile::NoRoom(OSFile::Reserve(Spool, Name, *Size)) ||
             (HaveTarget && OSFile::NoRoom(OSFile::Reserve(Target, Name, *Size)))))
            CloseSpool();
        if (!Spooling && !HaveTarget) {
            if (const int NotMade = OpenOrMake()) Raise(NotMade);
        }
        if (!Spooling && Size && OSFile::IsRegularFile(Target)) {
            if (const int NoRoom = OSFile::Reserve(Target, Name, *Size); OSFile::NoRoom(NoRoom))
                Raise(NoRoom);
        }
    } catch (...) {
        Release();
        throw;
    }
}

TReplacement::~TReplacement() {
    Release();
}

void TReplacement::Release() noexcept {
    CloseSpool();
    // Written over part way from the spool, a file that fails keeps what was written, and not
    // the old text after it: as a redirect would leave it.
    if (HaveTarget && CutAtEnd) OSFile::Truncate(Target, WrittenHere);
    if (HaveTarget) OSFile::Close(Target);
    HaveTarget = false;
    // Made for a text written in place that never began: no trace of the run is left.
    if (Made && !Started) OSFile::Remove(Name);
    Made = false;
}

std::optional<OSFile::THandle> TReplacement::File() const noexcept {
    if (!HaveTarget) return std::nullopt;
    return Target;
}

void TReplacement::Start() {
    if (Spooling || Started) return;
    Started = true;
    if (!OSFile::IsRegularFile(Target)) return;
    if (const int Failed = OSFile::Truncate(Target, 0)) Raise(Failed);
}

int TReplacement::Write(const char* Bytes, std::size_t Size) noexcept {
    if (Spooling) {
        std::size_t Spilled = 0;
        const int Failed = OSFile::WriteAll(Spool, Bytes, Size, &Spilled);
        Spooled += Spilled;
        if (Failed == 0 || !OSFile::NoRoom(Failed) || !MayGoInPlace) return Failed;
        if (const int NotMoved = GoInPlace()) return NotMoved;
        // The rest of the block goes where the spool's text now is.
        Bytes += Spilled;
        Size -= Spilled;
    }
    std::size_t Stored = 0;
    const int Failed = OSFile::WriteAll(Target, Bytes, Size, &Stored);
    WrittenHere += Stored;
    return Failed;
}

int TReplacement::GoInPlace() noexcept {
    Started = true;
    WrittenHere = Spooled;
    if (!HaveTarget) {
        // The spool itself becomes the new file, and the text goes on at its end.
        if (Nameable && OSFile::NameSpool(Spool, Name) == 0) {
            Target = Spool;
            HaveTarget = Made = true;
            Spooling = false;
            return 0;
        }
        if (const int NotMade = OpenOrMake()) return NotMade;
    }
    // The spool's room is given back as it is copied: this needs little room beyond it.
    const int Failed = OSFile::CopyData(Spool, Target, Spooled, true);
    CloseSpool();
    CutAtEnd = true;
    return Failed;
}

void TReplacement::Reserve() noexcept {
    // Without room for both copies, the spool's room is given back as it is copied.
    if (Spooling && HaveTarget)
        OneCopy = OSFile::NoRoom(OSFile::Reserve(Target, Name, Spooled)) && MayGoInPlace;
}

void TReplacement::Place() {
    int Failed = 0;
    if (Spooling) {
        if (!HaveTarget) {
            Failed = Nameable ? OSFile::NameSpool(Spool, Name) : OSFile::Unsupported;
            if (Failed == 0) {
                Made = Started = true;
                Spooling = false;
                // A write that the file system delays can fail only now.
                if (const int NotClosed = OSFile::Close(Spool)) Raise(NotClosed);
                return;
            }
            // A name that appeared meanwhile is a file that exists.
            if (!OSFile::Exists(Failed) && Failed != OSFile::Unsupported) Raise(Failed);
            if ((Failed = OpenOrMake())) Raise(Failed);
        }
        Failed = OSFile::CopyData(Spool, Target, Spooled, OneCopy);
        if (Failed == 0) Failed = OSFile::Truncate(Target, Spooled);
        CloseSpool();
        // A file made here, which did not get its text, goes again.
        Started = Failed == 0 || !Made;
    } else if (CutAtEnd) {
        Failed = OSFile::Truncate(Target, WrittenHere);
    }
    const int NotClosed = HaveTarget ? OSFile::Close(Target) : 0;
    HaveTarget = false;
    if (Failed == 0) Failed = NotClosed;
    if (Failed != 0) Raise(Failed);
}

void TReplacement::Unplace() noexcept {
    if (Made) OSFile::Remove(Name);
    Made = false;
}

int TReplacement::OpenOrMake() noexcept {
    bool New = false;
    const int Failed = OSFile::OpenOrMake(Name, Target, New);
    HaveTarget = Failed == 0;
    Made = HaveTarget && New;
    return Failed;
}

void TReplacement::CloseSpool() noexcept {
    if (Spooling) OSFile::Close(Spool);
    Spooling = false;
}
