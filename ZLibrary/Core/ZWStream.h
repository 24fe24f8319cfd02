// ZWStream: the output stream of the core library. Binary encodings
// (big-endian numbers, packed integers, strings) and operator<< text output
// with a small numeric formatting state. Sinks supply write_data only.
#pragma once

class ZData;
class ZString;
class ZUString;
class QString;
class ZWStream;

// A manipulator with an int argument (setw, setfill, setprecision, setbase).
class ZWStreamManip_i
{
public:
    typedef void (*func_t)(ZWStream&, int);

    ZWStreamManip_i(func_t f, int a) : func(f), arg(a) {}
    virtual ~ZWStreamManip_i() = default;

    virtual void apply(ZWStream& s) const;

    func_t func;
    int arg;
};

class ZWStream
{
public:
    // Flag bits of the formatting state.
    static constexpr int left_flag = 1;        // left-justify (clear: right)
    static constexpr int scientific_flag = 2;  // scientific (clear: fixed)

    // Failure states: a write that could not be stored, an unsupported seek.
    static constexpr int write_failed_state = 6;
    static constexpr int seek_failed_state = 8;

    ZWStream() = default;
    virtual ~ZWStream() = default;

    // The sink: stores the bytes and returns true, or sets state 6 and
    // returns false.
    virtual bool write_data(const unsigned char* data, int n) = 0;

    // Stream state: 0 while good; sticky, nothing clears it.
    int inq_state() const { return state; }
    void set_state(int s) { state = s; }
    bool is_good() const { return state == 0; }

    // Binary output; each returns what write_data returned.
    bool put(unsigned char v);
    bool put(char v);
    bool put(bool v);
    bool put(unsigned short v);
    bool put(short v);
    bool put(unsigned int v);
    bool put(int v);
    bool put(float v);
    bool put(const unsigned char* data, int n);
    // The buffer's bytes as they are, with no count.
    bool put(const ZData& data);
    bool put(const unsigned short* units, int n);
    // A text literal would silently become put(bool); write text with
    // put(ZString(...)) or put(const unsigned char*, int).
    bool put(const char*) = delete;
    // 1, 2 or 4 bytes; values of 2^30 or more cannot be encoded: they are
    // written without their top two bits, reported, and the stream is put in
    // state 6.
    bool put_packedint(unsigned int v);
    // The bytes and one NUL.
    bool put(const ZString& s);
    // Each code as a 16-bit little-endian unit (low 16 bits), then a 0 unit.
    bool put(const ZUString& s);
    // UTF-16 units little-endian, then a 0 unit.
    bool put(const QString& s);
    // UTF-8 bytes, then a NUL.
    bool put_utf8(const QString& s);

    // Text output.
    ZWStream& operator<<(const char* s);
    ZWStream& operator<<(const ZString& s);
    ZWStream& operator<<(const ZUString& s);
    ZWStream& operator<<(char c);
    ZWStream& operator<<(int v);
    ZWStream& operator<<(long v);
    ZWStream& operator<<(long long v);
    ZWStream& operator<<(unsigned int v);
    ZWStream& operator<<(unsigned long v);
    ZWStream& operator<<(unsigned long long v);
    ZWStream& operator<<(double x);
    ZWStream& operator<<(void (*manip)(ZWStream&));
    ZWStream& operator<<(const ZWStreamManip_i& manip);

    // Writes text applying the pending width and justification.
    void append(const char* text, int n);
    void append(const ZString& s);
    void append(const ZUString& s);

    void write_int(long long v);
    void write_uint(unsigned long long v);

    // Formatting state.
    void reset_numeric();
    void setbase(int b);  // 2 to 36; other values are ignored
    void setwidth(int w);
    void set_fill(int c) { fill = c; }
    void set_precision(int p) { precision = p; }
    void set_flags(int f) { flags = f; }
    int inq_base() const { return base; }
    int inq_flags() const { return flags; }
    int inq_width() const { return width; }
    int inq_fill() const { return fill; }
    int inq_precision() const { return precision; }

    // "0x" in base 16, "0b" in base 2, nothing otherwise.
    void add_base_prefix(ZString* s) const;
    char inq_base_char(unsigned int digit) const;

    // Not supported here: sets state 8 and returns -1.
    long long seek(long long offset);

protected:
    ZWStream(const ZWStream&) : ZWStream() {}
    ZWStream& operator=(const ZWStream&) { return *this; }

    int state = 0;
    int base = 10;
    int flags = 0;
    int width = 0;
    int fill = ' ';
    int precision = 6;
};

// Plain manipulators.
void oct(ZWStream& s);
void dec(ZWStream& s);
void hex(ZWStream& s);
void endl(ZWStream& s);
void wendl(ZWStream& s);
void leftjustify(ZWStream& s);
void rightjustify(ZWStream& s);
void scientific(ZWStream& s);
void fixed(ZWStream& s);

// Manipulators with an argument.
ZWStreamManip_i setbase(int b);
ZWStreamManip_i setw(int w);
ZWStreamManip_i setfill(int c);
ZWStreamManip_i setprecision(int p);
