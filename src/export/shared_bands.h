// A sheet read a band of rows at a time by two readers on two threads, which take rows in
// order: what lets both images of a large sheet be encoded side by side without holding the
// sheet whole beside the back buffer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace glyphgrid {

class TPixmap;

/// The bands of a sheet for two readers: the grabbing reader, on the thread that may grab
/// (the drawing surface is used from one thread only), grabs each band as it first needs it;
/// the waiting reader, on another thread, waits for it. A band is let go once both readers have
/// passed it, and no more than kHeldBands are held: the grabbing reader waits for the other to
/// catch up.
class SharedBands {
  public:
    static constexpr int kGrabbing = 0;
    static constexpr int kWaiting = 1;
    static constexpr int32_t kHeldBands = 4;

    /// Grabs rows y to y + rows - 1 of the sheet.
    using Grab = std::function<std::shared_ptr<TPixmap>(int32_t y, int32_t rows)>;

    /// A sheet of height rows in bands of bandRows rows (the last one may be shorter).
    SharedBands(int32_t height, int32_t bandRows, Grab grab);
    /// A sheet already grabbed whole: one band.
    explicit SharedBands(std::shared_ptr<TPixmap> whole);

    int32_t BandRows() const { return bandRows_; }

    /// Band index (rows index * BandRows() on) for a reader, which is done with the bands
    /// before it. Raises for the waiting reader once the grabbing side has been abandoned.
    std::shared_ptr<TPixmap> Band(int reader, int32_t index);
    /// The reader takes no more bands.
    void Done(int reader);
    /// Once the grabbing reader is done: grabs, on its thread, the bands the waiting reader
    /// still needs, until that one is done too.
    void Feed();
    /// Lets the waiting reader out with an exception: the grabbing side cannot go on.
    void Abandon();

  private:
    void Pass(int reader, int32_t index);
    void GrabNext(std::unique_lock<std::mutex>& lock);

    const int32_t height_;
    const int32_t bandRows_;
    const Grab grab_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<TPixmap>> bands_;  // bands first_ to grabbed_ - 1
    int32_t first_ = 0;
    int32_t grabbed_ = 0;
    int32_t passed_[2] = {0, 0};
    bool abandoned_ = false;
};

}  // namespace glyphgrid
