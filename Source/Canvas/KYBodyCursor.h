// KYBodyCursor: the application's cursor stack over Qt's override cursors: a
// base cursor that always stays, and a count of cursors pushed over it, so
// that the canvas code can always go back to the base in one call.
#pragma once

#include <Qt>

class KYBodyCursor
{
public:
    explicit KYBodyCursor(Qt::CursorShape base);
    // Pops the cursors it pushed and its base.
    ~KYBodyCursor();
    KYBodyCursor(const KYBodyCursor&) = delete;
    KYBodyCursor& operator=(const KYBodyCursor&) = delete;

    void push_cursor(Qt::CursorShape shape);
    // Nothing with no cursor pushed.
    void pop_cursor();
    // Replaces the top pushed cursor, or pushes one when none is.
    void change_cursor(Qt::CursorShape shape);
    // Pops every pushed cursor; the base stays.
    void restore_original_cursor();
    // Pops every pushed cursor and replaces the base.
    void set_original_cursor(Qt::CursorShape shape);
    int inq_count() const { return count; }

private:
    int count = 0;
};
