#pragma once
// MidiTransport over RtMidi: the ALSA sequencer, or JACK.
#include "tempolor/midi/MidiTransport.h"

#include <mutex>
#include <vector>

class RtMidiIn;
class RtMidiOut;

namespace tempolor::midi {

class AlsaAnnounce;

class RtMidiTransport : public MidiTransport {
public:
    enum class Api { Alsa, Jack };
    explicit RtMidiTransport(Api api, std::string clientName = "Tempolor");
    ~RtMidiTransport() override;

    // ALSA first; JACK when the ALSA sequencer is not there or
    // TEMPOLOR_MIDI_API=jack. None when neither is there; *whyNone then
    // says which systems were tried and why each is not available. JACK's
    // own console messages go to the trace channel, never to the console.
    static std::shared_ptr<MidiTransport> createDefault(std::string* whyNone = nullptr);

    std::string apiName() const override;
    unsigned inputCount() override;
    bool inputName(unsigned index, std::string& name) override;
    unsigned outputCount() override;
    bool outputName(unsigned index, std::string& name) override;
    std::unique_ptr<InputConnection> openInput(unsigned index, InputCallback callback) override;
    std::unique_ptr<OutputConnection> openOutput(unsigned index) override;
    // On the ALSA sequencer: from its announcements of ports and clients.
    int addPortsListener(PortsChanged changed) override;
    void removePortsListener(int id) override;

    struct Side;

private:
    std::vector<std::string> rawInputs();
    std::vector<std::string> rawOutputs();

    Api m_api;
    std::string m_client;
    std::shared_ptr<Side> m_side;
    std::shared_ptr<PortsListeners> m_listeners = std::make_shared<PortsListeners>();
    std::unique_ptr<AlsaAnnounce> m_announce; // goes first: it tells m_listeners
};

} // namespace tempolor::midi
