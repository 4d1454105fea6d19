// The bands of a sheet shared by two readers on two threads: each row from its band, every
// band grabbed once on the grabbing thread, no more than kHeldBands held, and the ways out
// (Feed once the grabbing reader is done, Abandon).
#include "export/shared_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "image/pixmap.h"

namespace glyphgrid {
namespace {

constexpr int32_t kBandRows = 10;
constexpr int32_t kHeight = 237;  // 24 bands, the last one of 7 rows
constexpr int32_t kBands = 24;

// A sheet whose pixel in row y is y, grabbed through a grab that counts its calls, checks
// they come from the grabbing thread and that no band is grabbed more than kHeldBands - 1
// ahead of the band the waiting reader is on.
struct CountingSheet {
    std::mutex mutex;
    std::condition_variable grabbedOne;
    int32_t grabs = 0;
    int32_t rowsGrabbed = 0;
    int32_t tooFarAhead = 0;
    int32_t offThread = 0;
    std::atomic<int32_t> waitingAt{0};
    std::thread::id grabbingThread;

    SharedBands::Grab Grab() {
        return [this](int32_t y, int32_t rows) {
            auto band = TPixmap::Create(1, rows, FORMAT_BGRA32, 4);
            for (int32_t r = 0; r < rows; ++r) band->WritePixel(0, r, y + r);
            std::lock_guard<std::mutex> lock(mutex);
            ++grabs;
            rowsGrabbed += rows;
            tooFarAhead += y / kBandRows > waitingAt + SharedBands::kHeldBands - 1;
            offThread += std::this_thread::get_id() != grabbingThread;
            grabbedOne.notify_all();
            return band;
        };
    }
};

// Reads every row as reader; the rows that did not hold their own number.
int32_t ReadAll(SharedBands& bands, int reader, CountingSheet* waiting = nullptr) {
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        const int32_t index = y / kBandRows;
        if (waiting) waiting->waitingAt = index;
        wrong += bands.Band(reader, index)->ReadPixel(0, y - index * kBandRows) != y;
    }
    return wrong;
}

TEST(SharedBands, EachReaderGetsEveryRowWithAtMostTheHeldBandsGrabbedAhead) {
    CountingSheet sheet;
    SharedBands bands(kHeight, kBandRows, sheet.Grab());
    int32_t grabbingWrong = -1;
    std::thread grabbing([&] {
        {
            std::lock_guard<std::mutex> lock(sheet.mutex);
            sheet.grabbingThread = std::this_thread::get_id();
        }
        grabbingWrong = ReadAll(bands, SharedBands::kGrabbing);
        bands.Feed();
    });
    {
        // The waiting reader starts behind: the grabbing one has taken as many bands as may
        // be held before it reads a row.
        std::unique_lock<std::mutex> lock(sheet.mutex);
        sheet.grabbedOne.wait(lock, [&] { return sheet.grabs >= SharedBands::kHeldBands; });
    }
    EXPECT_EQ(ReadAll(bands, SharedBands::kWaiting, &sheet), 0);
    bands.Done(SharedBands::kWaiting);
    grabbing.join();
    EXPECT_EQ(grabbingWrong, 0);
    EXPECT_EQ(sheet.grabs, kBands);
    EXPECT_EQ(sheet.rowsGrabbed, kHeight);
    EXPECT_EQ(sheet.tooFarAhead, 0);
    EXPECT_EQ(sheet.offThread, 0);
}

TEST(SharedBands, FeedGrabsTheRestForTheWaitingReaderOnceTheGrabbingOneIsDone) {
    CountingSheet sheet;
    sheet.grabbingThread = std::this_thread::get_id();
    SharedBands bands(kHeight, kBandRows, sheet.Grab());
    int32_t waitingWrong = -1;
    std::thread waiting([&] {
        waitingWrong = ReadAll(bands, SharedBands::kWaiting);
        bands.Done(SharedBands::kWaiting);
    });
    // The grabbing reader stops after its first band (its encode failed).
    ASSERT_EQ(bands.Band(SharedBands::kGrabbing, 0)->ReadPixel(0, 0), 0);
    bands.Feed();
    waiting.join();
    EXPECT_EQ(waitingWrong, 0);
    EXPECT_EQ(sheet.grabs, kBands);
    EXPECT_EQ(sheet.offThread, 0);
}

TEST(SharedBands, AbandonedBandsGiveWhatWasGrabbedAndThenRaise) {
    CountingSheet sheet;
    sheet.grabbingThread = std::this_thread::get_id();
    SharedBands bands(kHeight, kBandRows, sheet.Grab());
    ASSERT_NE(bands.Band(SharedBands::kGrabbing, 0), nullptr);
    bands.Abandon();
    EXPECT_EQ(bands.Band(SharedBands::kWaiting, 0)->ReadPixel(0, 9), 9);
    EXPECT_THROW(bands.Band(SharedBands::kWaiting, 1), std::runtime_error);
    EXPECT_EQ(sheet.grabs, 1);
}

}  // namespace
}  // namespace glyphgrid
