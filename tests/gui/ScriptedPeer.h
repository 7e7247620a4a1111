// A synchronisation server for tests: listens on 127.0.0.1 (an ephemeral port), accepts
// one client at a time, decodes what it receives and sends frames or raw bytes.
#pragma once

#include "engine/Row.h"
#include "engine/MessageCodec.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

struct PeerMessage {
    Row header;
    Rows rows;
    std::string Target() const;
};

class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();

    int Port() const { return m_port; }
    bool HasClient() const { return m_client >= 0; }

    // Accepts a pending client and reads what has arrived; never blocks.
    void Poll();
    void SendMessage(const Row& header, const Rows& rows = {});
    void SendBytes(const std::vector<unsigned char>& bytes);
    // Sends on a thread of its own, so that the program's thread only runs its event
    // loop meanwhile (a flooding server); FinishSending waits for the last byte.
    void SendInBackground(std::vector<unsigned char> bytes);
    void FinishSending();
    std::vector<unsigned char> Frame(const Row& header, const Rows& rows = {}) const;
    void DropClient();
    void StopListening();
    void Listen();

    std::vector<PeerMessage> m_received;

private:
    MessageCodec m_codec;
    int m_listener = -1;
    int m_client = -1;
    int m_port = 0;
    std::thread m_sender;
};

// Runs the event loop (polling the peer) until the condition holds or time runs out.
bool WaitUntil(ScriptedPeer& peer, const std::function<bool()>& condition, int milliseconds = 5000);
