// Input reports as the card's USB bridge gives them. Every answer fills the
// report from byte 0; what the answer does not cover is zero.
#include <algorithm>

#include "sim/bridge_commands.h"
#include "sim/sim_card.h"

namespace telvoran::sim {

namespace {

// Answers that follow a request of the same exchange pair.
bool isRequestedAnswer(uint8_t code) {
    return code == bridge::kMemoryReadAnswer || code == bridge::kIicWrite || code == bridge::kIicRead ||
           code == bridge::kGpioRead;
}

// The report kind each input answer travels in.
std::optional<ReportKind> kindOfInputAnswer(uint8_t code) {
    switch (code) {
    case bridge::kMemoryReadAnswer:
    case bridge::kFlashGetId:
    case bridge::kGpioRead: return ReportKind::ShortCommand;
    case bridge::kIicWrite:
    case bridge::kIicRead:
    case bridge::kHdmiInfo:
    case bridge::kUnnamedInfo:
    case bridge::kUsbInfo: return ReportKind::IicAndInfo;
    default: return std::nullopt;
    }
}

} // namespace

SimCard::Result SimCard::handleInput(std::span<uint8_t> buffer, uint32_t declaredLength,
                                     std::vector<uint8_t>& answer) {
    const auto kind = kindOfReportId(m_layout, buffer[0]);
    if (!kind) {
        return Refusal{"unknown report id"};
    }
    const uint16_t length = m_layout.shape(*kind).inputLength;
    if (buffer.size() < length) {
        return Refusal{"host buffer shorter than the report"};
    }
    answer.assign(length, 0);
    if (*kind == ReportKind::FlashData) {
        if (m_strict && declaredLength != length) {
            return Refusal{"wrong declared length"};
        }
        return answerFlashRead(answer);
    }
    // Short-command and information reads carry the command code above the
    // report length.
    if ((declaredLength & 0xFF) != length || declaredLength > 0xFFFF) {
        return Refusal{"wrong declared length"};
    }
    return answerCommand(*kind, static_cast<uint8_t>(declaredLength >> 8), answer);
}

SimCard::Result SimCard::answerFlashRead(std::vector<uint8_t>& answer) {
    const uint32_t start = m_flash.window().address + m_flash.window().position;
    const uint32_t remaining = m_flash.window().remaining();
    // The window moves by what one host write would carry, not by the
    // longer read report.
    const uint32_t chunk = m_layout.shape(ReportKind::FlashData).outputLength - 4u;
    if (auto refusal = m_flash.read(answer, chunk, m_strict)) {
        return Refusal{*refusal};
    }
    if (remaining == 0) {
        return std::nullopt;
    }
    // The read is the bytes the window moves by; the rest of a longer read
    // report is no part of it.
    const uint32_t covered = std::min({chunk, remaining, static_cast<uint32_t>(answer.size())});
    const auto covers = [&](uint32_t address) { return address >= start && address - start < covered; };
    for (const auto& [address, flipBits] : m_faults.flashReadCorruption) {
        if (covers(address)) {
            answer[address - start] ^= flipBits;
        }
    }
    std::erase_if(m_faults.flashReadCorruptionOnce, [&](const auto& fault) {
        if (!covers(fault.first)) {
            return false;
        }
        answer[fault.first - start] ^= fault.second;
        return true;
    });
    return std::nullopt;
}

SimCard::Result SimCard::answerCommand(ReportKind kind, uint8_t code, std::vector<uint8_t>& answer) {
    if (kindOfInputAnswer(code) != kind) {
        return Refusal{"unknown answer for this report"};
    }
    const std::vector<uint8_t>* bytes = nullptr;
    if (isRequestedAnswer(code)) {
        if (!m_pending || m_pending->code != code) {
            if (m_strict) {
                return Refusal{"answer that was not asked for"};
            }
            return std::nullopt;
        }
        const PendingAnswer pending = std::move(*m_pending);
        m_pending.reset();
        if (!pending.acknowledged) {
            return Refusal{"I2C address not acknowledged"};
        }
        std::copy(pending.bytes.begin(), pending.bytes.end(), answer.begin());
        return std::nullopt;
    }
    switch (code) {
    case bridge::kFlashGetId: bytes = &m_answers.flashId; break;
    case bridge::kHdmiInfo: bytes = &m_answers.hdmiInfo; break;
    case bridge::kUnnamedInfo: bytes = &m_answers.unnamedInfo; break;
    default: bytes = &m_answers.usbInfo; break;
    }
    std::copy(bytes->begin(), bytes->end(), answer.begin());
    return std::nullopt;
}

} // namespace telvoran::sim
