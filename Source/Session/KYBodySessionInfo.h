// KYBodySessionInfo: records how the user works on the open photograph for
// the consented usage packet. Every undoable edit command reports itself
// when it is made: a command name and a few named numbers. Names go into
// two tables (first come, first served); runs of the same command fold into
// one record whose repeat count is the length of the run and whose numbers
// are those of the last report. The session empties it whenever a
// photograph or project is loaded. GUI thread only.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "Source/Session/KYBodySessionInfoCommand.h"

#include <vector>

class KYBodyMain;
class ZRStream;
class ZWStream;

// The scope of the next packet, two bits: bit 0 restricted (the stored
// choice is not "all"), bit 1 a markup-stage packet (sent on leaving markup,
// before any edit).
enum KYBodySessionInfoWriteType
{
    KYBodySessionInfoWriteAllEdit = 0,
    KYBodySessionInfoWriteRestrictedEdit = 1,
    KYBodySessionInfoWriteAllMarkup = 2,
    KYBodySessionInfoWriteRestrictedMarkup = 3
};

class KYBodySessionInfo
{
public:
    using VString = HLXVisionLib::VString;
    using VStringVector = HLXVisionLib::VStringVector;

    // The controller is not owned; the packet reads the open project
    // through it.
    explicit KYBodySessionInfo(KYBodyMain* main);
    KYBodySessionInfo(const KYBodySessionInfo&) = delete;
    KYBodySessionInfo& operator=(const KYBodySessionInfo&) = delete;

    // Empties both name tables and the command list.
    void reset();

    // The position of the name in its table, appending it when it is new.
    int inq_command_index(const VString& name);
    int inq_param_index(const VString& name);

    // One report of a command with one to six (parameter, value) pairs.
    void add_command(const VString& command, const VString& p1, double v1);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3, const VString& p4, double v4);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3, const VString& p4, double v4, const VString& p5, double v5);
    void add_command(const VString& command, const VString& p1, double v1, const VString& p2, double v2,
                     const VString& p3, double v3, const VString& p4, double v4, const VString& p5, double v5,
                     const VString& p6, double v6);
    // Value i goes with name i. With fewer values than names, a warning, and
    // the pairs both lists have are recorded; extra values are not used.
    void add_command(const VString& command, VStringVector parameters, std::vector<double> values);

    // Folds the command into the last record when that has the same command
    // index (the new numbers win, the counts add up); appends it otherwise.
    void add_or_merge_command(KYBodySessionInfoCommand command);

    // The value of the command's first parameter of that name; -1 when it
    // has none. The tables are not changed.
    double get_param(KYBodySessionInfoCommand command, VString name) const;

    void set_write_type(KYBodySessionInfoWriteType type) { write_type = type; }
    KYBodySessionInfoWriteType inq_write_type() const { return write_type; }

    // The recorded work as the usage packet carries it: the command-name
    // table, the parameter-name table (string-vector stream form), the
    // number of records (32-bit big-endian) and the records.
    void write_command_data(ZWStream& stream) const;
    // Replaces the tables and records by those of the stream. Counts that
    // the bytes left cannot hold, records naming entries beyond the tables
    // and a stream that ends early give a warning and false, and leave the
    // collector as it was.
    bool read_command_data(ZRStream& stream);

    KYBodyMain* inq_main() const { return main; }
    const VStringVector& inq_command_names() const { return command_names; }
    const VStringVector& inq_param_names() const { return param_names; }
    const std::vector<KYBodySessionInfoCommand>& inq_commands() const { return commands; }

    // More records than a session makes, by far.
    static constexpr int s_max_stream_commands = 1 << 24;

private:
    struct Pair
    {
        const VString* name;
        double value;
    };
    void add_pairs(const VString& command, std::initializer_list<Pair> pairs);

    KYBodyMain* main;
    VStringVector command_names;
    VStringVector param_names;
    std::vector<KYBodySessionInfoCommand> commands;
    KYBodySessionInfoWriteType write_type = KYBodySessionInfoWriteAllEdit;
};
