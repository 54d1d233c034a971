// Writing a file over what it held, the one way that both programs do it: a file keeps all that
// makes it that file (its inode, mode, owner, ACLs, attributes, flags, other names and those who
// hold it open), since it is written in place, as a shell redirect writes it; but the text goes
// first to a spool beside it and is copied in only once it is whole, so that a run that fails
// leaves the file as it was.
//
// - A spool is a file of no name on the file's own file system, so that the copy can clone its
//   blocks where the file system can; a new name takes the spool itself where it can.
// - Where no spool can be made (a folder that may not be written), and for a device, a pipe, a
//   socket or a terminal, the text is written in place from the start, as a redirect would.
// - Where the spool runs out of room, what it holds is copied into the file, and the rest is
//   written there: no run fails for want of room for two copies where a redirect would succeed.
//   A failure after that leaves what was written, as a redirect's would.
// - With the text's size known before it is written, a text that cannot fit even in place fails
//   before anything changes.
#pragma once

#include "blocktarget.h"

#include <cstdint>
#include <optional>
#include <string>

class TReplacement final : public TBlockTarget {
public:
    // Opens the file Name, or its folder for a new one, and its spool; Size is the text's length
    // when it is known before it is written. Nothing changes yet. Throws the error table's error:
    // for a file the user may not write, a missing folder, or a text of known size that cannot
    // fit.
    explicit TReplacement(std::string Name, std::optional<std::uint64_t> Size = std::nullopt);
    // Without Place, the file stays as it was unless it was written in place.
    ~TReplacement();
    TReplacement(const TReplacement&) = delete;
    TReplacement& operator=(const TReplacement&) = delete;

    // The file that exists under the name, once opened.
    std::optional<OSFile::THandle> File() const noexcept;
    // Written in place from the start.
    bool InPlace() const noexcept { return !Spooling; }
    // A new name, which Unplace can take back; asked before Place.
    bool IsNew() const noexcept { return !HaveTarget; }
    // The file must not change before the end (it is also the input): a spool that runs out of
    // room fails instead of going on in place.
    void KeepUntilPlaced() noexcept { MayGoInPlace = false; }

    // Empties a file written in place, as a redirect would; until then nothing has changed.
    void Start();
    int Write(const char* Bytes, std::size_t Size) noexcept override;
    // Makes room in the file for the spooled text, without changing what it holds. Where there
    // is none, Place copies the spool in parts, giving back the room of each part copied.
    void Reserve() noexcept;
    // Gives the file the spooled text and closes it. Throws the error table's error.
    void Place();
    // Removes a file that this run made, after Place.
    void Unplace() noexcept;

private:
    int GoInPlace() noexcept;
    int OpenOrMake() noexcept;
    void CloseSpool() noexcept;
    void Release() noexcept;

    std::string Name;
    OSFile::THandle Target{};
    bool HaveTarget = false;
    OSFile::THandle Spool{};
    bool Spooling = false;
    bool Nameable = false;         // the spool can take the file's name
    bool Made = false;             // this run made the file
    bool Started = false;          // the file has been written to, and a file made is kept
    bool CutAtEnd = false;         // written over from the spool part way: cut to its text
    bool MayGoInPlace = true;      // before the end
    bool OneCopy = false;          // no room for the spool and the file's text both
    std::uint64_t Spooled = 0;     // bytes in the spool
    std::uint64_t WrittenHere = 0; // bytes written to the file itself
};
