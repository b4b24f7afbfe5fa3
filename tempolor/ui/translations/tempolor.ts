<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>PulsaronSync</name>
    <message>
        <source>Vireloscan HD --- Hardware version : %1 Firmware version : %2 
Desktop Loader Version : %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD is offline - please connect it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD MIDI ports are not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD MIDI Ouput Port is not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan Hc MIDI Input Port is not connected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TempoMapSummary</name>
    <message>
        <source>no tempo change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 tempo change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 tempo changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no time-signature change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 time-signature change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 time-signature changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 BPM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1–%2 BPM</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TransferOutManager</name>
    <message>
        <source>TPL firmware update successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tempo Map transfer successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TPL firmware update failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TPL transfer timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data transfer in progress</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tempolor::ui::FirmwareWidget</name>
    <message>
        <source>Do not interrupt, power down or unplug the Pulsaron Sync during the firmware update process.
It might take a few minutes.









</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Firmware File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware binary Files (*.bin)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pulsaron Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a TPL firmware update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to update the TPL firmware ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has changed and is no longer a TPL firmware update: %2.
Nothing was sent.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tempolor::ui::HeldBackup</name>
    <message>
        <source>The file does not contain a tempo map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tempo-map backup &quot;%1&quot; will be loaded when the metronome is connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tempo-map backup &quot;%1&quot; was not loaded: the metronome&apos;s firmware is too old for it. Update the firmware, then load the backup with &quot;Load File&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tempo-map backup &quot;%1&quot; is loaded into the tempo maps; &quot;Sync&quot; sends it to the metronome.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tempolor::ui::PulsaronSync</name>
    <message>
        <source>Data Transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIDI In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIDI Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VireloscanHD : Firmware Loader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Loader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VireloscanHD : Tempo Map Loader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tempo Map Loader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please upgrade the firmware on your TPL to support the new TempoMap format 
[sync] and [load] will be disabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tempolor::ui::TempoMapWindow</name>
    <message>
        <source>Bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tempo (BPM)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>count-in 1 bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>count-in %1 bars</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>loops</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tempolor::ui::TempoSlotWidget</name>
    <message>
        <source>Count in : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loop :  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open MIDI File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIDI Files (*.mid);;All files (*.*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file does not contain a tempo map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tempo map name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Count in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tempolor::ui::TempoWidget</name>
    <message>
        <source>Available Tempo Map Space :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tempo Map Backup : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to clear all tempo maps?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save TempoMap File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vireloscan HD Tempo Map Files (*.tpl)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open TempoMap File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file does not contain a tempo map</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slot %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tempo map could not be prepared for sending, so nothing was sent:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be saved:
%1
%2
An earlier file of that name is unchanged.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
