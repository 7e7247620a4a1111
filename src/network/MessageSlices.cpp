#include "network/MessageSlices.h"

#include "BuildKeys.h"
#include "engine/CEngine.h"
#include "engine/OutgoingFrames.h"
#include "network/SyncHandlers.h"

#include <algorithm>

namespace {
std::string Target(const Row& header) {
    const auto found = header.find("target");
    return found == header.end() ? std::string() : found->second;
}
}  // namespace

MessageSlices::MessageSlices(Actions actions)
    : m_actions(std::move(actions)), m_decoder(buildkeys::kCodecKey) {}

MessageSlices::~MessageSlices() {
    SetWake({});
}

void MessageSlices::SetWake(const std::function<void()>& wake) {
    m_decoder.SetWake(wake);
    m_writer.SetWake(wake);
}

void MessageSlices::Append(const unsigned char* data, std::size_t count) {
    m_decoder.Append(data, count);
}

void MessageSlices::Reset() {
    m_decoder.Reset();
}

bool MessageSlices::OutgoingFull() const {
    const OutgoingFrames* outgoing = CEngine::Get().m_outgoing.get();
    return outgoing != nullptr && outgoing->QueuedBytes() >= kMaxOutgoingBytes;
}

bool MessageSlices::WantsInput() const {
    return m_decoder.WantsInput() && !OutgoingFull();
}

bool MessageSlices::Idle() const {
    return m_decoder.Idle() && !HasWork();
}

bool MessageSlices::HasWork() const {
    return m_store != nullptr || m_answer != nullptr || m_decoder.HasReady();
}

bool MessageSlices::RunSlice() {
    // The rows stored in one slice, of one message or of several, share a transaction:
    // a commit costs more than many rows. The commit belongs to the slice: the rows get
    // what the last commits left of it.
    const Clock::time_point start = Clock::now();
    Slice slice;
    slice.end = start + std::max<Clock::duration>(kSlice - m_commitEstimate, kMinRows);
    bool more = true;
    while (more && Clock::now() < slice.end)
        more = Step(slice);
    if (slice.storing) {
        const Clock::time_point commitStart = Clock::now();
        synchandlers::SetEntityStore::EndStoring(CEngine::Get());
        // Follows a rise at once and a fall slowly, so that one quick commit does not
        // make the next slice too long.
        m_commitEstimate = std::max(Clock::now() - commitStart, m_commitEstimate * 3 / 4);
    }
    // Reports and what follows a stored message come after the commit: a message box
    // must never wait inside the transaction, whose loop could let other changes in.
    for (auto& store : slice.finished) {
        store->ReportFailures();
        if (m_actions.stored)
            m_actions.stored();
    }
    return more;
}

bool MessageSlices::Step(Slice& slice) {
    if (m_store) {
        if (!m_store->Done()) {
            if (!slice.storing) {
                synchandlers::SetEntityStore::BeginStoring(CEngine::Get());
                slice.storing = true;
            }
            if (!m_store->StoreRows(slice.end))
                return true;
        }
        // The message is done once its documents are on disk too.
        if (m_writer.Pending() > 0)
            return false;
        slice.finished.push_back(std::move(m_store));
        return true;
    }
    if (m_answer) {
        if (m_answer->Gather(slice.end))
            SendAnswer();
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

void MessageSlices::SendAnswer() {
    Row header;
    Rows rows;
    std::vector<synchandlers::DocumentToRead> documents;
    // What the answer kept while gathering (a note of every key found) goes with it and
    // is let go where it is encoded: freeing 100,000 entries takes tens of milliseconds.
    std::shared_ptr<synchandlers::EntityAnswer> answer(std::move(m_answer));
    if (answer->Finish(header, rows, documents)) {
        // Library documents are read where the answer is encoded, off this thread.
        CEngine::Get().Send(header, std::move(rows), [documents, answer](Rows& answerRows) {
            synchandlers::ReadDocuments(documents, answerRows);
        });
    }
}

void MessageSlices::Dispatch(FrameDecoder::Message& message) {
    if (message.format != 1)
        return;
    const std::string target = Target(message.header);
    if (target == "get_keys" && m_actions.keysRequested)
        m_actions.keysRequested();
    if (target == "get_entity") {
        auto answer = std::make_unique<synchandlers::EntityAnswer>(message.header);
        if (answer->Accepted())
            m_answer = std::move(answer);
    }
    if (target == "set_entity") {
        auto store = std::make_unique<synchandlers::SetEntityStore>(
            message.header, std::move(message.rows), &m_writer);
        if (store->Accepted())
            m_store = std::move(store);
    }
}
