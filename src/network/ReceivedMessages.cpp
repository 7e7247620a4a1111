#include "network/ReceivedMessages.h"

#include "BuildKeys.h"
#include "engine/CEngine.h"
#include "network/OutgoingFrames.h"
#include "network/SyncHandlers.h"

namespace {
std::string Target(const Row& header) {
    const auto found = header.find("target");
    return found == header.end() ? std::string() : found->second;
}
}  // namespace

ReceivedMessages::ReceivedMessages(Actions actions)
    : m_actions(std::move(actions)), m_decoder(buildkeys::kCodecKey) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &ReceivedMessages::OnTick, this);
    Bind(wxEVT_THREAD, &ReceivedMessages::OnDecoderWake, this);
    m_decoder.SetWake([this] { wxQueueEvent(this, new wxThreadEvent()); });
}

ReceivedMessages::~ReceivedMessages() {
    m_decoder.SetWake({});
    m_timer.Stop();
}

void ReceivedMessages::Append(const unsigned char* data, std::size_t count) {
    m_decoder.Append(data, count);
}

void ReceivedMessages::Reset() {
    m_decoder.Reset();
}

bool ReceivedMessages::OutgoingFull() const {
    const OutgoingFrames* outgoing = CEngine::Get().m_outgoing.get();
    return outgoing != nullptr && outgoing->QueuedBytes() >= kMaxOutgoingBytes;
}

bool ReceivedMessages::WantsInput() const {
    const bool wanted = m_decoder.WantsInput() && !OutgoingFull();
    if (!wanted)
        const_cast<ReceivedMessages*>(this)->m_inputHeld = true;
    return wanted;
}

bool ReceivedMessages::Idle() const {
    return m_decoder.Idle() && m_store == nullptr && !m_handling;
}

void ReceivedMessages::OnDecoderWake(wxThreadEvent&) {
    if (!m_timer.IsRunning())
        m_timer.StartOnce(kPauseMs);
    if (m_inputHeld && WantsInput()) {
        m_inputHeld = false;
        if (m_actions.inputWanted)
            m_actions.inputWanted();
    }
}

void ReceivedMessages::OnTick(wxTimerEvent&) {
    // A message box opened while a message is handled runs its own event loop: the
    // next message waits until the box is closed and the handler has returned.
    if (m_handling || CEngine::Get().MessageBoxesShown() > 0) {
        m_timer.StartOnce(kHeldPollMs);
        return;
    }
    m_handling = true;
    // The rows stored in one tick, of one message or of several, share a transaction:
    // a commit costs more than many rows.
    Slice slice;
    slice.end = std::chrono::steady_clock::now() + kSlice;
    bool more = true;
    while (more && std::chrono::steady_clock::now() < slice.end)
        more = Step(slice);
    if (slice.storing)
        synchandlers::SetEntityStore::EndStoring(CEngine::Get());
    for (auto& store : slice.finished) {
        store->ReportFailures();
        if (m_actions.stored)
            m_actions.stored();
    }
    slice.finished.clear();
    m_handling = false;
    if (m_store != nullptr || m_decoder.HasReady())
        m_timer.StartOnce(more ? kPauseMs : kHeldPollMs);
    if (m_inputHeld && WantsInput()) {
        m_inputHeld = false;
        if (m_actions.inputWanted)
            m_actions.inputWanted();
    }
}

bool ReceivedMessages::Step(Slice& slice) {
    if (m_store) {
        if (!slice.storing) {
            synchandlers::SetEntityStore::BeginStoring(CEngine::Get());
            slice.storing = true;
        }
        if (!m_store->StoreRows(slice.end))
            return true;
        slice.finished.push_back(std::move(m_store));
        return true;
    }
    // Answers wait while the connection has not taken what was sent before.
    if (OutgoingFull())
        return false;
    FrameDecoder::Message message;
    if (!m_decoder.Take(message))
        return false;
    Dispatch(message);
    return true;
}

void ReceivedMessages::Dispatch(FrameDecoder::Message& message) {
    if (message.format != 1)
        return;
    const std::string target = Target(message.header);
    if (target == "get_keys" && m_actions.keysRequested)
        m_actions.keysRequested();
    if (target == "get_entity") {
        Row answerHeader;
        Rows answerRows;
        std::vector<synchandlers::DocumentToRead> documents;
        if (synchandlers::AnswerGetEntity(message.header, answerHeader, answerRows, &documents)) {
            // Library documents are read where the answer is encoded, off this thread.
            CEngine::Get().Send(answerHeader, std::move(answerRows), [documents](Rows& rows) {
                synchandlers::ReadDocuments(documents, rows);
            });
        }
    }
    if (target == "set_entity") {
        auto store = std::make_unique<synchandlers::SetEntityStore>(message.header, std::move(message.rows));
        if (store->Accepted())
            m_store = std::move(store);
    }
}
