// Writing a file over what it held, the one way that both programs do it: a file keeps all that
// makes it that file (its inode, mode, owner, ACLs, attributes, flags, other names and those who
// hold it open), since it is written in place, as a shell redirect writes it; but the text goes
// first to a spool beside it and is copied in only once it is whole, so that a run that fails
// leaves the file as it was.
//
// - A spool is a file of no name on the file's own file system, so that the copy can clone its
//   blocks where the file system can (it lies beside the file that a link leads to); a new name
//   takes the spool itself where it can, and else a hidden file in its folder, written whole
//   and then renamed: the name is absent or whole.
// - The file is cut to nothing before the copy: a kill or a failed write during it leaves a part
//   of the new text from its start (what a redirect would leave), never new bytes before old ones.
// - Durable by default, as an editor's save is: the disk holds the spool before the file is
//   touched, and the file (and a new name's folder) before Place returns.
// - A name that was missing when opened is made only as a new file: one that appears meanwhile is
//   written over as a file that exists, never through a symbolic link.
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
    // when it is known before it is written; without Durable, nothing waits for the disk. Nothing
    // changes yet. Throws the error table's error: for a file the user may not write, a missing
    // folder, or a text of known size that cannot fit.
    explicit TReplacement(std::string Name, std::optional<std::uint64_t> Size = std::nullopt,
                          bool Durable = true);
    // Without Place, the file stays as it was unless it was written in place.
    ~TReplacement();
    TReplacement(const TReplacement&) = delete;
    TReplacement& operator=(const TReplacement&) = delete;

    // The file that exists under the name, once opened.
    std::optional<OSFile::THandle> File() const noexcept;
    // Written in place from the start.
    bool InPlace() const noexcept { return !Spool; }
    // A new name, which Unplace can take back; asked before Place.
    bool IsNew() const noexcept { return Kind != TKind::Existing; }
    // The file must not change before the end (it is also the input): a spool that runs out of
    // room fails instead of going on in place, and so does a copy that would give back its room.
    void KeepUntilPlaced() noexcept { Copy = TCopy::KeptWhole; }

    // Empties a file written in place, as a redirect would; until then nothing has changed.
    void Start();
    int Write(const char* Bytes, std::size_t Size) noexcept override;
    // Readies the spooled text to go in, without changing the file: the disk holds it, and room
    // for it beside the spool is checked, or else the copy is to give back the spool's room as
    // it goes. Throws the error table's error, for a spool that cannot be synced, or no room for
    // a file kept whole or on a file system that cannot give room back.
    void Prepare();
    // Gives the file the spooled text and closes it. Throws the error table's error.
    void Place();
    // Removes a file that this run made, after Place.
    void Unplace() noexcept;

private:
    // What is under the name.
    enum class TKind {
        Existing,      // a file that was there
        New,           // nothing yet
        MadeUnwritten, // made by this run, for a text written in place that has not begun
        Made,          // made by this run, and holding its text
    };
    // How the spool goes into a file that exists.
    enum class TCopy {
        Whole,      // kept whole until the copy ends
        GivingBack, // each part's room given back as it is copied: room for one copy only
        KeptWhole,  // as Whole, and never otherwise: the file is also the input
    };

    int GoInPlace() noexcept;
    int OpenOrMake() noexcept;
    int NameNew() noexcept;
    int CopyOver() noexcept;
    void CloseSpool() noexcept;
    void Release() noexcept;

    const std::string Name;
    std::string Where; // where a new file is made: through the links that Name already is
    const bool Durable;
    TKind Kind = TKind::New;
    TCopy Copy = TCopy::Whole;
    std::optional<OSFile::THandle> Target;
    std::optional<OSFile::THandle> Spool;
    bool Nameable = false;     // the spool can take the file's name
    std::uint64_t Spooled = 0; // bytes in the spool
};
