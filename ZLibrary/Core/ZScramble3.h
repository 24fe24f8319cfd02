// ZScramble3: a byte scrambler whose running state is fed by the plain
// data, used for installed data files. Scrambling and descrambling from a
// reset state undo each other whatever the split of the data into calls.
// Not a cryptographic protection.
#pragma once

class ZData;

class ZScramble3
{
public:
    ZScramble3();

    // Back to the initial state.
    void reset();

    // In place; a length of 0 or less does nothing. The state carries over
    // from call to call until reset().
    void scramble(ZData* data);
    void scramble(unsigned char* bytes, int n);
    void descramble(ZData* data);
    void descramble(unsigned char* bytes, int n);

    int inq_state() const { return state; }

private:
    void transform(unsigned char* bytes, int n, bool scrambling);

    int state;
};
