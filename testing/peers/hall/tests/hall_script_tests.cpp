// The stand-in hall's script: each step gives the message it names, with the time it runs at;
// a step that cannot be read is refused with a reason, never guessed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/peers/hall/HallScript.h"

// One script line covers a plain step, coordinates, escaped text and a URL. The "?" and "=" in the
// URL must come through as they are, and the "@5" after it must be taken as the time.
TEST(HallScript, TheIssuesExampleReadsAsFourTimedSteps) {
    std::vector<HallStep> steps;
    std::string error;
    ASSERT_TRUE(ParseHallScript("init@1 show:40,30@3 web:%E6%B4%BB%E5%8A%A8|https://a.test/x?y=1@5 quit@20",
                                &steps, &error)) << error;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, HallStep::kInit);
    // The script gives seconds and atMs holds milliseconds, so "@1" becomes 1000.
    EXPECT_EQ(steps[0].atMs, 1000);
    EXPECT_EQ(steps[1].kind, HallStep::kShow);
    EXPECT_EQ(steps[1].command, kShowCmdShow);
    EXPECT_EQ(steps[1].x, 40);
    EXPECT_EQ(steps[1].y, 30);
    EXPECT_EQ(steps[2].kind, HallStep::kWeb);
    EXPECT_EQ(steps[2].title, u8"活动");
    EXPECT_EQ(steps[2].url, "https://a.test/x?y=1");
    EXPECT_EQ(steps[2].atMs, 5000);
    EXPECT_EQ(steps[3].command, kShowCmdQuit);
    EXPECT_EQ(steps[3].atMs, 20000);
}

// Checks both ways: each step is built into bytes, and the parser must read back the ids and size
// that were built in.
TEST(HallScript, StepsBuildTheirMessages) {
    HallInitFields fields;
    fields.familySrvIp = "127.0.0.1";
    struct Case { const char* step; size_t size; uint32_t mainId, subId; };
    // Sizes count the 24-byte head: show, hide, quit and cmd are 24 + 9 = 33. The first two raw
    // cases are one byte shorter than a real init (24 + 161 = 185, not 186) and web request (1056,
    // not 1057), but carry the same ids.
    const Case cases[] = {
        {"init", 186, kParentMainId, 2},
        {"show:1,2", 33, kParentMainId, 3},
        {"hide", 33, kParentMainId, 3},
        {"quit@0.5", 33, kParentMainId, 3},
        {"cmd:9", 33, kParentMainId, 3},
        {"web:t|u", 1057, kParentWebMainId, 6},
        {"webcmd:0:t|u", 1057, kParentWebMainId, 6},
        {"raw:0xFFFF0002,2,161", 185, kParentMainId, 2},
        {"raw:0xFFFF0003,6,1032", 1056, kParentWebMainId, 6},
        {"raw:7,8,3000", 3024, 7, 8},
    };
    for (const Case& c : cases) {
        HallStep step;
        std::string error;
        ASSERT_TRUE(ParseHallStep(c.step, &step, &error)) << c.step << ": " << error;
        const std::vector<uint8_t> m = HallStepMessage(step, fields);
        ASSERT_EQ(m.size(), c.size) << c.step;
        const HallMessage parsed = ParseHallMessage(m.data(), m.size());
        EXPECT_EQ(parsed.mainId, c.mainId) << c.step;
        EXPECT_EQ(parsed.subId, c.subId) << c.step;
        EXPECT_EQ(parsed.messageSize, c.size) << c.step;
    }

    // A raw size unlike the bytes, and bytes as they are.
    HallStep raw, hex;
    ASSERT_TRUE(ParseHallStep("raw:0xFFFF0002,3,9,400", &raw, nullptr));
    // The body is 9 bytes, so 33 are sent while the head claims 400. The temporary vector lives
    // until the end of the full expression, long enough for the parse.
    EXPECT_EQ(ParseHallMessage(HallStepMessage(raw, fields).data(), 33).messageSize, 400u);
    ASSERT_TRUE(ParseHallStep("hex:0aFF00", &hex, nullptr));
    // Hex digits of either case are read, and no head is put before the bytes.
    EXPECT_EQ(HallStepMessage(hex, fields), (std::vector<uint8_t>{0x0A, 0xFF, 0x00}));
}

// Parsing only stores the changes in the step. They reach the message once ApplyInitChange has
// written them to the fields, so the order here is parse, apply, build.
TEST(HallScript, InitChangesStayForLaterInits) {
    HallInitFields fields;
    HallStep step;
    ASSERT_TRUE(ParseHallStep("init:user=77,nick=%E7%8E%A9%E5%AE%B6,ip=10.0.0.2,port=9100,area=3,agency=-1",
                              &step, nullptr));
    for (const auto& c : step.initChanges) ASSERT_TRUE(ApplyInitChange(&fields, c.first, c.second));
    const std::vector<uint8_t> m = HallStepMessage(step, fields);
    const HallMessage parsed = ParseHallMessage(m.data(), m.size());
    // An assertion, because the init fields below mean something only if the message was
    // recognised as init data.
    ASSERT_EQ(parsed.kind, HallMessageKind::kInit);
    EXPECT_EQ(parsed.init.userId, 77);
    // The six escaped UTF-8 bytes become two UTF-16 units in the message.
    EXPECT_EQ(std::u16string(parsed.init.nickName), std::u16string({0x73A9, 0x5BB6}));
    EXPECT_STREQ(parsed.init.familySrvIp, "10.0.0.2");
    EXPECT_EQ(parsed.init.familySrvPort, 9100);
    EXPECT_EQ(parsed.init.areaId, 3);
    EXPECT_EQ(parsed.init.agencyId, -1);
}

// One HallStep is reused for every parse, so the test also needs ParseHallStep to clear what an
// earlier step left behind.
TEST(HallScript, KeepAliveAndRefusedSteps) {
    HallStep step;
    ASSERT_TRUE(ParseHallStep("keepalive:2.5", &step, nullptr));
    EXPECT_EQ(step.keepAlive, KeepAliveMode::kEvery);
    EXPECT_EQ(step.periodMs, 2500);
    ASSERT_TRUE(ParseHallStep("keepalive:silent@3", &step, nullptr));
    EXPECT_EQ(step.keepAlive, KeepAliveMode::kSilent);
    EXPECT_EQ(step.atMs, 3000);

    ASSERT_TRUE(ParseHallStep("click:1208,-3@4.5", &step, nullptr));
    EXPECT_EQ(step.kind, HallStep::kClick);
    EXPECT_EQ(step.x, 1208);
    EXPECT_EQ(step.y, -3);
    EXPECT_EQ(step.atMs, 4500);
    ASSERT_TRUE(ParseHallStep("type:%E5%AE%B6a", &step, nullptr));
    EXPECT_EQ(step.kind, HallStep::kType);
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // \xB6 escape.
    EXPECT_EQ(step.title, "\xE5\xAE\xB6" "a");

    // The pointer steps and the window move; a window name may hold commas and escapes.
    struct Pointer { const char* step; HallStep::Kind kind; int x, y, x2, y2; const char* name; };
    // The last two comma fields of a move are the coordinates and everything before them is the
    // name, so "a,b%2C..." keeps its own comma as well as the escaped one. The moves after the
    // drag expect x2 and y2 to be 0 again, not -5 and 400.
    const Pointer pointers[] = {
        {"dblclick:1000,191@5", HallStep::kDoubleClick, 1000, 191, 0, 0, ""},
        {"drag:100,120,-5,400", HallStep::kDrag, 100, 120, -5, 400, ""},
        {"move:zqFamilyGroup_chatManager,800,-2", HallStep::kMove, 800, -2, 0, 0, "zqFamilyGroup_chatManager"},
        {"move:a,b%2C%E5%AE%B6,0,7@3", HallStep::kMove, 0, 7, 0, 0, "a,b,\xE5\xAE\xB6"},
    };
    for (const Pointer& p : pointers) {
        ASSERT_TRUE(ParseHallStep(p.step, &step, nullptr)) << p.step;
        EXPECT_EQ(step.kind, p.kind) << p.step;
        EXPECT_EQ(step.x, p.x) << p.step;
        EXPECT_EQ(step.y, p.y) << p.step;
        EXPECT_EQ(step.x2, p.x2) << p.step;
        EXPECT_EQ(step.y2, p.y2) << p.step;
        EXPECT_EQ(step.title, p.name) << p.step;
    }

    // Refused are wrong argument counts, text in place of numbers, a command above one byte (300),
    // an odd count of hex digits, unknown keys, negative or empty times, a zero heartbeat period,
    // empty texts and names, and picture names with path separators. "move:1,2" fails since no
    // name is left before the coordinates.
    for (const char* bad : {"click:1", "click:1,2,3", "click:a,b", "type:", "jump", "show:1", "show:a,b", "cmd:300", "web:no-bar", "raw:1,2",
                            "raw:1,2,x", "hex:abc", "hex:zz", "init:user", "init:colour=red",
                            "init:user=x", "quit@", "quit@-1", "quit@soon", "keepalive:0",
                            "keepalive:loud", "webcmd:t|u", "shot:", "shot:..\\x",
                            "shot:a/b", "dblclick:1", "drag:1,2,3", "drag:1,2,3,4,5", "drag:1,2,x,4",
                            "move:w,1", "move:,1,2", "move:w,1,y", "move:1,2"}) {
        // Declared inside the loop, so that a reason left by the previous step cannot pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(ParseHallStep(bad, &step, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// The size is that of the whole message: 24 head bytes and one body byte give 25. An empty body
// still leaves the blank after "body", and a message too short for a head gets its own form.
TEST(HallScript, LogLineShowsTimeIdsSizeAndBody) {
    EXPECT_EQ(HallLogLine(1234, BuildParentHasFamily(1)), "1234 ms main 0xFFFF0002 sub 5 size 25 body 01");
    EXPECT_EQ(HallLogLine(7, BuildParentHeartbeat()), "7 ms main 0xFFFF0002 sub 1 size 24 body ");
    EXPECT_EQ(HallLogLine(0, {1, 2}), "0 ms short 2 bytes 0102");
}
