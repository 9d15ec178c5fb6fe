/*
 * Checks the text of download figures, first as the meter composes it and then as the terminal
 * presenter appends it to a progress line. The tests pass in the clock readings themselves, so
 * speed and time left are plain arithmetic.
 */
#include "host/upgrade/TransferMeter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/upgrade/UpgradePresenter.h"
#include "host/util/FileUtils.h"

namespace {

using host::FileUtils;
using host::TransferMeter;

TEST(TransferMeter, FiguresOfBytesSpeedAndTimeLeft) {
    const std::string mb3 = FileUtils::ToNetSize(3 * 1048576LL);
    struct Case {
        std::int64_t done;
        double at;
        std::string text;
    };
    // Starting at 10.0 with 3 MB to fetch, 1 MB by 12.0 is 512 KB/s, and the 2 MB left need 4 s.
    // In the last row 5 MB counts as 3 MB, over 3 s.
    const Case cases[] = {
        {0, 10.0, "0B/" + mb3 + ", --/s, time left unknown"},            // nothing yet
        {1048576, 10.0, "1.00MB/" + mb3 + ", --/s, time left unknown"},  // no time passed
        {1048576, 12.0, "1.00MB/" + mb3 + ", 512.00KB/s, 4s left"},
        {2 * 1048576, 12.0, "2.00MB/" + mb3 + ", 1.00MB/s, 1s left"},
        {5 * 1048576, 13.0, mb3 + "/" + mb3 + ", 1.00MB/s, 0s left"},  // clamped to the total
    };
    for (const Case& c : cases) {
        TransferMeter meter;
        meter.Start(3 * 1048576LL, 10.0);
        meter.Update(c.done, c.at);
        EXPECT_EQ(meter.Text(), c.text) << c.done << " at " << c.at;
    }
    // Part of a second rounds up to 1s, and the smaller unit is padded to two digits: 3720 s is 62
    // minutes, so 1h02m.
    EXPECT_EQ(TransferMeter::Duration(0.2), "1s");
    EXPECT_EQ(TransferMeter::Duration(125), "2m05s");
    EXPECT_EQ(TransferMeter::Duration(3720), "1h02m");
}

TEST(TransferMeter, TerminalLineCarriesTheFiguresUntilTheyAreCleared) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        // The inner block ends the presenter's life before the stream is rewound and read.
        host::TerminalPresenter presenter(out, false);
        presenter.Progress("upgrade", "正在加载资源中(1/1)", 0.5f);
        presenter.Transfer("upgrade", "1.00MB/2.00MB, 1.00MB/s, 1s left");
        presenter.Transfer("loading", "other screen");  // not the line shown: no redraw
        presenter.Transfer("upgrade", "");
    }
    std::rewind(out);
    std::string text;
    for (int ch; (ch = std::fgetc(out)) != EOF;)
        text += static_cast<char>(ch);
    std::fclose(out);
    const std::string line = "[upgrade] 正在加载资源中(1/1) [##########----------] 50%";
    EXPECT_EQ(text, line + "\n" + line + "  1.00MB/2.00MB, 1.00MB/s, 1s left\n" + line + "\n");
}

}  // namespace
