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

TReplacement::TReplacement(std::string FileName, std::optional<std::uint64_t> Size, bool Durable)
    : Name(std::move(FileName)), Durable(Durable) {
    try {
        // Through the links that Name is: the spool goes beside the file, on its file system,
        // and a dangling link names the file it leads to, which may be in another folder.
        Where = OSFile::WhereMade(Name);
        OSFile::THandle File{};
        int Failed = OSFile::OpenExisting(Name, File);
        if (Failed == 0) {
            Target = File;
            Kind = TKind::Existing;
        } else if (!OSFile::Missing(Failed)) {
            Raise(Failed);
        } else if (!OSFile::FolderExists(Where)) {
            throw EInOutError(TInOutCode::InvalidFilename);
        }
        // Only a folder could be meant by a name that ends in a separator: opening says so.
        if ((!Target || OSFile::IsRegularFile(*Target)) && !EndsWithSeparator(Name)) {
            OSFile::THandle Opened{};
            Failed = OSFile::OpenSpool(Where, Opened, Nameable);
            if (Failed == 0) Spool = Opened;
            // A new name in a folder that does not exist.
            if (!Target && OSFile::Missing(Failed)) throw EInOutError(TInOutCode::InvalidFilename);
        }
        // A text of known size is spooled only where both copies fit.
        if (Spool && Size &&
            (OSFile::NoRoom(OSFile::Reserve(*Spool, Where, *Size)) ||
             (Target && OSFile::NoRoom(OSFile::Reserve(*Target, Name, *Size)))))
            CloseSpool();
        if (!Spool && !Target) {
            if (const int NotMade = OpenOrMake()) Raise(NotMade);
        }
        if (!Spool && Size && OSFile::IsRegularFile(*Target)) {
            if (const int NoRoom = OSFile::Reserve(*Target, Name, *Size); OSFile::NoRoom(NoRoom))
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
    if (Target) OSFile::Close(*Target);
    Target.reset();
    // Made for a text written in place that never began: no trace of the run is left.
    if (Kind == TKind::MadeUnwritten) {
        OSFile::Remove(Where);
        Kind = TKind::New;
    }
}

std::optional<OSFile::THandle> TReplacement::File() const noexcept {
    if (Kind != TKind::Existing) return std::nullopt;
    return Target;
}

void TReplacement::Start() {
    if (Spool) return;
    if (Kind == TKind::MadeUnwritten) Kind = TKind::Made;
    if (!OSFile::IsRegularFile(*Target)) return;
    if (const int Failed = OSFile::Truncate(*Target, 0)) Raise(Failed);
}

int TReplacement::Write(const char* Bytes, std::size_t Size) noexcept {
    if (Spool) {
        std::size_t Spilled = 0;
        const int Failed = OSFile::WriteAll(*Spool, Bytes, Size, &Spilled);
        Spooled += Spilled;
        if (Failed == 0 || !OSFile::NoRoom(Failed) || Copy == TCopy::KeptWhole) return Failed;
        // A file that exists is cut before the copy: one that would run out of room half-way,
        // as a copy that cannot give back the spool's room would, keeps its old text instead.
        if (Kind == TKind::Existing && !OSFile::CanGiveBack(*Spool)) return Failed;
        if (const int NotMoved = GoInPlace()) return NotMoved;
        // The rest of the block goes where the spool's text now is.
        Bytes += Spilled;
        Size -= Spilled;
    }
    return OSFile::WriteAll(*Target, Bytes, Size);
}

int TReplacement::GoInPlace() noexcept {
    if (Kind == TKind::New) {
        // The spool itself becomes the new file, and the text goes on at its end.
        if (Nameable && OSFile::NameSpool(*Spool, Where) == 0) {
            Target = Spool;
            Spool.reset();
            Kind = TKind::Made;
            return 0;
        }
        if (const int NotMade = OpenOrMake()) return NotMade;
    }
    if (Kind == TKind::MadeUnwritten) Kind = TKind::Made;
    // The spool's room is given back as it is copied: this needs little room beyond it.
    Copy = TCopy::GivingBack;
    const int Failed = CopyOver();
    CloseSpool();
    return Failed;
}

void TReplacement::Prepare() {
    if (!Spool) return;
    // A failure here, where the disk has not taken the text, changes nothing. A new name that
    // the spool cannot take is synced in the hidden file that takes it instead.
    if (Durable && (Kind == TKind::Existing || Nameable)) {
        if (const int Failed = OSFile::Sync(*Spool, Kind != TKind::Existing)) Raise(Failed);
    }
    if (Kind != TKind::Existing) return;
    if (const int NoRoom = OSFile::Reserve(*Target, Name, Spooled); OSFile::NoRoom(NoRoom)) {
        // Without room for two copies, a copy that cannot give back the spool's room would run
        // out of it half-way: failing now leaves the old text.
        if (Copy == TCopy::KeptWhole || !OSFile::CanGiveBack(*Spool)) Raise(NoRoom);
        Copy = TCopy::GivingBack;
    }
}

void TReplacement::Place() {
    // Ended now, the program would leave a part of the text where the whole was asked for.
    [[maybe_unused]] const OSFile::THeldSignals Held;
    int Failed = 0;
    const bool New = Kind == TKind::New;
    if (Spool) {
        if (New) Failed = NameNew();
        // A name that appeared meanwhile is a file that exists, or was taken just now.
        if (Failed == 0 && Kind == TKind::Existing) {
            Failed = CopyOver();
            if (Failed == 0 && Durable) Failed = OSFile::Sync(*Target, false);
        }
        CloseSpool();
    } else if (Durable) {
        Failed = OSFile::Sync(*Target, Kind == TKind::Made);
        if (Failed == 0 && Kind == TKind::Made) Failed = OSFile::SyncFolderOf(Where);
    }
    const int NotClosed = Target ? OSFile::Close(*Target) : 0;
    Target.reset();
    if (Failed == 0) Failed = NotClosed;
    if (Failed == 0) return;
    // A name made here whose text the disk may not hold goes again: a failed run leaves none.
    if (New) Unplace();
    Raise(Failed);
}

int TReplacement::NameNew() noexcept {
    int Failed = OSFile::Unsupported;
    if (Nameable) {
        Failed = OSFile::NameSpool(*Spool, Where);
        if (Failed == 0) {
            Target = Spool;
            Spool.reset();
            Kind = TKind::Made;
            return Durable ? OSFile::SyncFolderOf(Where) : 0;
        }
    }
    if (Failed == OSFile::Unsupported) {
        // No unnamed file that can be named here: a hidden one, written whole, takes the name.
        OSFile::THandle Hidden{};
        std::string HiddenName;
        if ((Failed = OSFile::MakeHidden(Where, Hidden, HiddenName))) return Failed;
        Failed = OSFile::CopyData(*Spool, Hidden, Spooled, false);
        if (Failed == 0 && Durable) Failed = OSFile::Sync(Hidden, true);
        const int NotClosed = OSFile::Close(Hidden);
        if (Failed == 0) Failed = NotClosed;
        if (Failed == 0) Failed = OSFile::RenameNew(HiddenName, Where);
        if (Failed != 0) OSFile::Remove(HiddenName);
        if (Failed == 0) {
            Kind = TKind::Made;
            return Durable ? OSFile::SyncFolderOf(Where) : 0;
        }
    }
    if (!OSFile::Exists(Failed)) return Failed;
    // The spool goes into a file that exists after all: the disk holds it first, as there.
    if (Durable && !Nameable && (Failed = OSFile::Sync(*Spool, false))) return Failed;
    OSFile::THandle File{};
    if ((Failed = OSFile::OpenExisting(Where, File, false))) return Failed;
    Target = File;
    Kind = TKind::Existing;
    if (const int NoRoom = OSFile::Reserve(*Target, Name, Spooled); OSFile::NoRoom(NoRoom)) {
        if (!OSFile::CanGiveBack(*Spool)) return NoRoom;
        Copy = TCopy::GivingBack;
    }
    return 0;
}

int TReplacement::CopyOver() noexcept {
    // Cut first: from here on the file holds the new text's start, and nothing of the old one.
    if (const int Failed = OSFile::Truncate(*Target, 0)) return Failed;
    return OSFile::CopyData(*Spool, *Target, Spooled, Copy == TCopy::GivingBack);
}

void TReplacement::Unplace() noexcept {
    if (Kind == TKind::Made && OSFile::Remove(Where) == 0 && Durable) OSFile::SyncFolderOf(Where);
    Kind = TKind::New;
}

int TReplacement::OpenOrMake() noexcept {
    OSFile::THandle File{};
    int Failed = OSFile::MakeNew(Where, File);
    if (Failed == 0) {
        Kind = TKind::MadeUnwritten;
    } else if (OSFile::Exists(Failed)) {
        Failed = OSFile::OpenExisting(Where, File, false);
        if (Failed == 0) Kind = TKind::Existing;
    }
    if (Failed == 0) Target = File;
    return Failed;
}

void TReplacement::CloseSpool() noexcept {
    if (Spool) OSFile::Close(*Spool);
    Spool.reset();
}
