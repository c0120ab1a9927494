// How many rows of a picture a writer has finished (top row first), for a
// reader on another thread that follows it row by row.
#pragma once

#include <atomic>
#include <climits>

namespace lumora {

class TRowProgress {
public:
    // The writer: rows 0 .. rows − 1 are final (rows never goes down).
    void Done(int rows) {
        // Waking the reader costs a system call: only when it waits for these.
        // Both sides store, then load the other's value, in one total order:
        // either the writer sees what the reader wants or the reader sees
        // the rows.
        rows_.store(rows);
        if (rows >= wanted_.load()) rows_.notify_all();
    }
    // The writer stops before finishing: a waiting reader gives up.
    void Abandon() {
        rows_.store(-1);
        rows_.notify_all();
    }
    // The reader: blocks until at least rows are final; returns how many
    // are, or −1 once the writer has abandoned the picture.
    int WaitFor(int rows) {
        wanted_.store(rows);
        int now = rows_.load();
        while (now >= 0 && now < rows) {
            rows_.wait(now);
            now = rows_.load();
        }
        return now;
    }

private:
    std::atomic<int> rows_{0};
    std::atomic<int> wanted_{INT_MAX};
};

} // namespace lumora
