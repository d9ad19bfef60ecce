// The simulated card taken at its word: raw reports in, raw reports out.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sim/sim_bus.h"

namespace {

using telvoran::sim::SimBus;
using telvoran::sim::SimCard;
using telvoran::sim::SimCardConfig;

constexpr uint8_t kFlashId = 1, kCommandId = 2, kIicId = 3;

std::vector<uint8_t> report(std::vector<uint8_t> head, size_t length) {
    head.resize(length, 0);
    return head;
}

std::vector<uint8_t> command(std::vector<uint8_t> head) { return report(std::move(head), 16); }

// The first `length` bytes of what a read left in the host's buffer.
std::vector<uint8_t> firstBytes(const std::optional<std::vector<uint8_t>>& buffer, size_t length) {
    return buffer ? std::vector<uint8_t>(buffer->begin(), buffer->begin() + length) : std::vector<uint8_t>{};
}

class SimulatedCard : public ::testing::Test {
public:
    void TearDown() override { SimBus::instance().detachAll(); }

    void plugIn(SimCardConfig config = {}) {
        card = SimBus::instance().attach(std::move(config));
        ASSERT_NE(card, nullptr);
        device = SimBus::instance().open(SimBus::instance().interfacePaths().back());
        ASSERT_NE(device, nullptr);
    }

    bool send(const std::vector<uint8_t>& bytes) { return device->setOutputReport(bytes); }

    std::optional<std::vector<uint8_t>> read(uint8_t reportId, uint32_t declaredLength, size_t bufferSize = 4100) {
        std::vector<uint8_t> buffer(bufferSize, 0xEE);
        buffer[0] = reportId;
        if (!device->getInputReport(buffer, declaredLength)) {
            return std::nullopt;
        }
        return buffer;
    }

    bool openWindow(uint32_t address, uint32_t length) {
        return send(command({kCommandId, 7, 0x03, 1, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)})) &&
               send(command({kCommandId, 6, 0x05, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)}));
    }

    std::shared_ptr<SimCard> card;
    std::unique_ptr<telvoran::platform::HidDevice> device;
};

TEST_F(SimulatedCard, StrictModeRefusesMalformedExchanges) {
    plugIn();
    struct Case {
        const char* failure;
        bool (*run)(SimulatedCard&);
    };
    const Case cases[] = {
        {"unknown report id", [](SimulatedCard& t) { return t.send(command({9, 6, 0x01})); }},
        {"output report of the wrong length", [](SimulatedCard& t) { return t.send(report({kCommandId, 6, 0x01}, 15)); }},
        {"wrong length byte", [](SimulatedCard& t) { return t.send(command({kCommandId, 7, 0x01})); }},
        {"non-zero tail after the command",
         [](SimulatedCard& t) { return t.send(command({kCommandId, 6, 0x01, 0, 0, 0, 0, 0, 0, 0x55})); }},
        {"unknown command for this report", [](SimulatedCard& t) { return t.send(command({kCommandId, 4, 0x06, 0x1A})); }},
        {"answer that was not asked for", [](SimulatedCard& t) { return t.read(kCommandId, 0x0210).has_value(); }},
        {"wrong declared length", [](SimulatedCard& t) { return t.read(kCommandId, 0x0211).has_value(); }},
        {"host buffer shorter than the report", [](SimulatedCard& t) { return t.read(kCommandId, 0x0410, 15).has_value(); }},
        {"flash write outside a window", [](SimulatedCard& t) { return t.send(report({kFlashId, 0, 0, 0, 0xAB}, 4100)); }},
        {"flash read outside a window", [](SimulatedCard& t) { return t.read(kFlashId, 4100).has_value(); }},
        {"flash length without an access mode",
         [](SimulatedCard& t) { return t.send(command({kCommandId, 6, 0x05, 0x10})); }},
        {"flash window past the end of the chip", [](SimulatedCard& t) { return t.openWindow(0xFFFFF0, 0x20); }},
        {"flash data report with a non-zero header",
         [](SimulatedCard& t) { return t.openWindow(0, 16) && t.send(report({kFlashId, 0, 1, 0, 0xAB}, 4100)); }},
        {"flash write past the window", [](SimulatedCard& t) {
             auto data = report({kFlashId, 0, 0, 0}, 4100);
             data[4 + 16] = 0x01;
             return t.openWindow(0, 16) && t.send(data);
         }},
        {"I2C read longer than its answer report",
         [](SimulatedCard& t) { return t.send(report({kIicId, 6, 0x07, 0x1A, 1, 0xA0, 128}, 192)); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run(*this)) << c.failure;
        EXPECT_EQ(card->lastFailure(), c.failure);
        card->clearTrace();
    }
}

TEST_F(SimulatedCard, AnswersOnlyOnceAndOnlyWhatWasAsked) {
    plugIn();
    card->setMemoryWord(0x10, 0xA1B2C3D4);
    ASSERT_TRUE(send(command({kCommandId, 6, 0x01, 0x10})));
    EXPECT_FALSE(read(kCommandId, 0x0A10)) << "a GPIO answer to a memory request";
    ASSERT_TRUE(send(command({kCommandId, 6, 0x01, 0x10})));
    const auto answer = read(kCommandId, 0x0210);
    ASSERT_TRUE(answer);
    EXPECT_EQ(firstBytes(answer, 16), report({0xD4, 0xC3, 0xB2, 0xA1}, 16)) << "from byte 0, zero after";
    EXPECT_EQ((*answer)[16], 0xEE) << "nothing past the report";
    EXPECT_FALSE(read(kCommandId, 0x0210)) << "the answer was given already";
}

TEST_F(SimulatedCard, TheTraceStopsAtItsBudgetAndCountsWhatItDropped) {
    SimCardConfig config;
    config.traceBudgetBytes = 10 * 1024;
    plugIn(config);
    // Each flash data report is 4100 bytes: two fit, the rest are counted.
    ASSERT_TRUE(openWindow(0, 16 * 4096));
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(send(report({kFlashId, 0, 0, 0, 0xAB}, 4100)));
    }
    const auto trace = card->trace();
    ASSERT_EQ(trace.size(), 4u) << "the two window commands and two data reports";
    EXPECT_EQ(trace.back().bytes.size(), 4100u);
    EXPECT_EQ(card->traceDropped(), 14u);
    EXPECT_EQ(card->exchangeCount(), 18u) << "the card still takes every exchange";
    EXPECT_EQ(card->flashBytes(15 * 4096, 1)[0], 0xAB);

    card->clearTrace();
    EXPECT_EQ(card->traceDropped(), 0u);
    EXPECT_FALSE(send(report({kFlashId, 0, 0, 0, 0xAB}, 4100))) << "past the window";
    EXPECT_EQ(card->trace().size(), 1u) << "a cleared trace has its whole budget again";
}

TEST_F(SimulatedCard, LenientModeTakesWhatStrictModeRefuses) {
    SimCardConfig config;
    config.strict = false;
    plugIn(config);
    EXPECT_TRUE(send(command({kCommandId, 7, 0x01})));
    EXPECT_TRUE(read(kCommandId, 0x0A10));
    auto data = report({kFlashId, 0, 0, 0, 0x12}, 4100);
    data[4 + 1] = 0x34;
    ASSERT_TRUE(openWindow(0x100, 1));
    EXPECT_TRUE(send(data));
    EXPECT_EQ(card->flashBytes(0x100, 2), (std::vector<uint8_t>{0x12, 0xFF})) << "cut at the window";
}

TEST_F(SimulatedCard, FlashWindowErasesWholeSectorsOnFirstWriteAndReadsAdvanceByTheWriteChunk) {
    SimCardConfig config;
    telvoran::sim::useFlashChip(config, telvoran::sim::kFlashChip4KiBSectors);
    config.layout = telvoran::sim::smallReportLayout();
    config.layout.kinds[0].inputLength = 80;  // reads longer than writes
    plugIn(config);
    ASSERT_TRUE(card->loadFlash(0x0FF0, std::vector<uint8_t>(0x1020, 0x00)));

    ASSERT_TRUE(openWindow(0x1000, 100));
    auto first = report({kFlashId, 0, 0, 0}, 64);
    std::fill(first.begin() + 4, first.end(), 0x5A);
    ASSERT_TRUE(send(first));
    EXPECT_EQ(card->flashBytes(0x1000 + 60, 0x1000 - 60), std::vector<uint8_t>(0x1000 - 60, 0xFF))
        << "the rest of the 4 KiB sector erased";
    EXPECT_EQ(card->flashBytes(0x0FF0, 16), std::vector<uint8_t>(16, 0x00)) << "the sector before untouched";
    EXPECT_EQ(card->flashBytes(0x2000, 16), std::vector<uint8_t>(16, 0x00)) << "the sector after untouched";

    ASSERT_TRUE(openWindow(0x1000, 100));
    const auto a = read(kFlashId, 80);
    const auto b = read(kFlashId, 80);
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)[59], 0x5A);
    EXPECT_EQ((*a)[60], 0xFF) << "a read fills its whole report";
    EXPECT_EQ((*b)[0], 0xFF) << "the second read starts one write chunk (60 bytes) on";
    EXPECT_FALSE(read(kFlashId, 80)) << "the window is used up";
    EXPECT_EQ(card->flashBytes(0x1000, 1), std::vector<uint8_t>(1, 0x5A)) << "opening a window erases nothing";
}

TEST_F(SimulatedCard, InformationAnswersAreConfigurable) {
    plugIn();
    auto id = read(kCommandId, 0x0410);
    ASSERT_TRUE(id);
    EXPECT_EQ((*id)[0], 0x19);
    EXPECT_EQ((*id)[1], 0x00);
    ASSERT_TRUE(card->setFlashChipIndex(256));
    id = read(kCommandId, 0x0410);
    EXPECT_EQ((*id)[0], 0x00);
    EXPECT_EQ((*id)[1], 0x01);

    std::vector<uint8_t> hdmi(24);
    hdmi[23] = 0xAB;
    ASSERT_TRUE(card->setHdmiInfo(hdmi));
    EXPECT_EQ(firstBytes(read(kIicId, 0x0B80), 128), report(hdmi, 128));
    EXPECT_EQ(firstBytes(read(kIicId, 0x0D80), 128), report({0x07, 0x80, 0x04, 0x38, 60, 2}, 128));
    EXPECT_FALSE(card->setUsbInfo(std::vector<uint8_t>(129, 1))) << "longer than the report";
    EXPECT_EQ(firstBytes(read(kIicId, 0x0D80), 128), report({0x07, 0x80, 0x04, 0x38, 60, 2}, 128));
}

TEST_F(SimulatedCard, CorruptedReadBackFlipsOneByte) {
    plugIn();
    ASSERT_TRUE(card->loadFlash(0x2000, std::vector<uint8_t>(8, 0x10)));
    card->corruptFlashReadBack(0x2003, 0x01);
    ASSERT_TRUE(openWindow(0x2000, 8));
    const auto answer = read(kFlashId, 4100);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[2], 0x10);
    EXPECT_EQ((*answer)[3], 0x11);
    EXPECT_EQ(card->flashBytes(0x2003, 1)[0], 0x10) << "the chip itself keeps its byte";
}

TEST_F(SimulatedCard, ACorruptionOfTheNextReadHitsOnlyTheFirstReadThatCoversItsByte) {
    plugIn();
    ASSERT_TRUE(card->loadFlash(0x2000, std::vector<uint8_t>(8, 0x10)));
    card->corruptNextFlashRead(0x2003, 0x01);
    // A read of the window's first 2 bytes: the answer's longer report
    // shows 0x2003 too, but the read is no read of it.
    ASSERT_TRUE(openWindow(0x2000, 2));
    auto answer = read(kFlashId, 4100);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[3], 0x10);
    for (const uint8_t expected : {0x11, 0x10}) {
        ASSERT_TRUE(openWindow(0x2000, 8));
        answer = read(kFlashId, 4100);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)[2], 0x10);
        EXPECT_EQ((*answer)[3], expected) << "flipped in the first read that covers it only";
    }
    EXPECT_EQ(card->flashBytes(0x2003, 1)[0], 0x10) << "the chip itself keeps its byte";
}

TEST_F(SimulatedCard, AnExchangeCarriedOutThenFailedKeepsWhatItDid) {
    plugIn();
    ASSERT_TRUE(openWindow(0x2000, 8));
    card->carryOutThenFailExchange(card->exchangeCount() + 1);
    EXPECT_FALSE(send(report({kFlashId, 0, 0, 0, 0xAB}, 4100)));
    EXPECT_EQ(card->lastFailure(), "injected failure after carrying out this exchange");
    EXPECT_EQ(card->flashBytes(0x2000, 1)[0], 0xAB) << "the write report's data are programmed";

    // An answer carried out is used up, though the host never got it.
    card->setMemoryWord(0x10, 0xA1B2C3D4);
    ASSERT_TRUE(send(command({kCommandId, 6, 0x01, 0x10})));
    card->carryOutThenFailExchange(card->exchangeCount() + 1);
    EXPECT_FALSE(read(kCommandId, 0x0210));
    EXPECT_FALSE(read(kCommandId, 0x0210));
    EXPECT_EQ(card->lastFailure(), "answer that was not asked for");

    ASSERT_TRUE(send(command({kCommandId, 6, 0x01, 0x10})));
    EXPECT_EQ(firstBytes(read(kCommandId, 0x0210), 4), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}))
        << "once only";
}

TEST_F(SimulatedCard, ACorruptionOfTheNextMemoryReadHitsThatReadOnly) {
    plugIn();
    card->setMemoryWord(0x10, 0xF9000000);
    card->corruptNextMemoryRead(0x10, 0x00000101);
    for (const std::vector<uint8_t>& expected : {std::vector<uint8_t>{0x01, 0x01, 0x00, 0xF9},
                                                std::vector<uint8_t>{0x00, 0x00, 0x00, 0xF9}}) {
        ASSERT_TRUE(send(command({kCommandId, 6, 0x01, 0x10})));
        EXPECT_EQ(firstBytes(read(kCommandId, 0x0210), 4), expected);
    }
    EXPECT_EQ(card->memoryWord(0x10), 0xF9000000u) << "the word itself keeps its value";
}

TEST_F(SimulatedCard, ConfigsThatCannotBeDeclaredAreRefused) {
    SimCardConfig wideCommandAnswer;
    wideCommandAnswer.layout.kinds[1].inputLength = 256;
    SimCardConfig repeatedId;
    repeatedId.layout.kinds[2].reportId = kCommandId;
    SimCardConfig longAnswer;
    longAnswer.answers.hdmiInfo.assign(129, 0);
    for (const auto& config : {wideCommandAnswer, repeatedId, longAnswer}) {
        EXPECT_EQ(SimBus::instance().attach(config), nullptr);
    }
    EXPECT_TRUE(SimBus::instance().interfacePaths().empty());
}

} // namespace
