#!/usr/bin/env python3
"""Writes the editor's built-in data into data/.

The pedal's effect catalogue, the category lists, one effect image, one
control descriptor and (for some effects) one description per effect, the
pedal firmware images and the editor's looks. The build compiles every file of
the folder into the program.

Everything is derived from fixed seeds, so every run writes the same bytes.
The checks at the end read the files back from disk and stop the run when a
rule of the data is broken.

Usage: scripts/generate_data.py   (Python 3.11, standard library only)
"""

from __future__ import annotations

import html
import math
import random
import string
import struct
from dataclasses import dataclass
from pathlib import Path

SEED = 0x4B56_2024
DATA_DIR = Path(__file__).resolve().parent.parent / "data"

CRLF = b"\r\n"
LF = b"\n"

# --------------------------------------------------------------------------
# The effect catalogue
# --------------------------------------------------------------------------

GAIN = "GAIN"
MODULATION = "MODULATION"
SYNTHESIS = "SYNTHESIS"
FILTER = "FILTER"
DYNAMIC = "DYNAMIC"
IMPULSE_RESPONSE = "IMPULSE_RESPONSE"
OTHER = "OTHER"

# The order the editor shows the category lists in.
CATEGORIES = (GAIN, MODULATION, SYNTHESIS, FILTER, DYNAMIC, IMPULSE_RESPONSE, OTHER)
CATEGORY_SIZES = {GAIN: 17, MODULATION: 15, SYNTHESIS: 7, FILTER: 4, DYNAMIC: 2,
                  IMPULSE_RESPONSE: 4, OTHER: 7}

EMPTY_EFFECT_NAME = "empty"  # catalogue line 0: no effect loaded

# The smallest and largest effect image the pedal's DSP loader accepts, and the
# size above which an image needs the loader's second program page.
IMAGE_MIN = 1216
IMAGE_MAX = 9472
IMAGE_PAGE = 5440
LARGE_IMAGE_COUNT = 12

IMAGE_HEADER = 128          # upload code, length, addresses, program, number, count
ADDRESS_SLOTS = 16          # parameter address slots in the header
ADDRESS_FIRST = 3           # byte offset of the first address slot
EFFECT_NUMBER_OFFSET = 126
PARAMETER_COUNT_OFFSET = 127
UPLOAD_CODE = 0x00
UNUSED_ADDRESS = 0xFFFF


@dataclass(frozen=True)
class IrSlot:
    offset: int  # byte offset in the effect image
    words: int   # 32-bit words, one sample each

    @property
    def end(self) -> int:
        return self.offset + 4 * self.words


@dataclass(frozen=True)
class Effect:
    """One effect of the catalogue and everything the editor knows about it."""
    name: str
    category: str | None                  # None: in no category list
    pots: tuple[str, ...]
    switches: tuple[str, ...] = ()        # switches and buttons ("@")
    multis: tuple[str, ...] = ()
    readbacks: tuple[str, ...] = ()
    show_zero_readbacks: bool = False     # counts line of 4 characters with R = 0
    readback_lines_missing: bool = False  # counts promise read-backs the file lacks
    line_ends: str = "crlf"               # "crlf", "lf" or "mixed"
    lf_lines: int = 0                     # mixed: leading lines ending in LF only
    size: int | None = None               # fixed image size; None: drawn
    large: bool = False                   # drawn size needs the second program page
    ir_slot: IrSlot | None = None
    first_address_zero: bool = False      # first parameter lives at DSP address 0
    info: str | None = None               # description paragraph of the _INFO page

    @property
    def parameter_count(self) -> int:
        return len(self.pots) + len(self.switches) + len(self.multis)


def fx(name: str, category: str | None, pots: tuple[str, ...], **rest) -> Effect:
    return Effect(name=name, category=category, pots=pots, **rest)


TAP = "Tap:Tap:Tap@"

# Line i + 1 of the catalogue is EFFECTS[i]; the order is the pedal's.
EFFECTS: tuple[Effect, ...] = (
    fx("Brass Fuzz", GAIN, ("Fuzz", "Tone", "Level"),
       switches=("Clipping:HARD:SOFT",),
       info="A thick, horn-like fuzz built on two cascaded clipping stages. "
            "Hard clipping gives a raspy, buzzing edge; soft clipping rounds "
            "the notes into a brassy sustain that sits well with single notes."),
    fx("Tape Echo", MODULATION, ("Time", "Feedback", "Mix", "Wow", "Flutter", "Age"),
       switches=(TAP,), multis=("Heads;1;2;3;1+2;2+3;All",), readbacks=("Tempo",),
       large=True,
       info="A three-head tape echo with a worn transport. Wow and Flutter "
            "add the slow and fast pitch wander of the tape, Age darkens every "
            "repeat as the tape would. Choose the playback heads for single "
            "echoes or rhythmic patterns and tap the tempo in on the footswitch."),
    fx("Vinyl-Wah", FILTER, ("Position", "Q", "Range", "Level"),
       switches=("Mode:PEDAL:AUTO",), multis=("Sweep;Low;;High",),
       readbacks=("Position",),
       info="A vocal wah whose resonant peak follows the expression pedal, or "
            "sweeps by itself from the pick attack in AUTO mode. The Sweep "
            "switch moves the whole travel lower or higher; its middle "
            "position is left unconnected on the pedal."),
    fx("Xenon Drive", GAIN, ("Drive", "Bass", "Middle", "Treble", "Presence", "Level"),
       switches=("Bright:OFF:ON",),
       info="A bright, articulate high-gain drive with a full three-band "
            "tone stack and a presence control for the upper harmonics. "
            "The Bright switch lifts the top end before the clipping stage."),
    fx("Clean Boost", GAIN, ("Boost",), switches=("Bright:OFF:ON",),
       show_zero_readbacks=True, size=IMAGE_MIN, first_address_zero=True,
       info="Up to 20 dB of clean, transparent gain to push an amplifier or "
            "lift a solo. The Bright switch adds a gentle treble shelf."),
    fx("Lagoon Chorus", MODULATION, ("Rate", "Depth", "Mix", "Tone"),
       multis=("Voices;1;2;3",), readbacks=("Rate",), line_ends="lf",
       info="A lush chorus with up to three modulated voices spread across "
            "the stereo field. The editor shows the running rate of the "
            "modulation."),
    fx("Vortex Flanger", MODULATION, ("Rate", "Depth", "Feedback", "Manual", "Mix"),
       switches=("Polarity:POS:NEG",), readbacks=("Sweep",),
       info="A jet-plane flanger with strong regeneration. Manual sets the "
            "centre of the sweep; negative feedback polarity gives a hollow, "
            "metallic voice."),
    fx("Amber Overdrive", GAIN, ("Drive", "Tone", "Mid", "Level"),
       switches=("Diodes:SILICON:LED",)),
    fx("Octave Down", SYNTHESIS, ("Sub 1", "Sub 2", "Dry", "Filter"),
       switches=("Low Track:ON:OFF",), multis=("Tracking;1;2;3;4",),
       readbacks=("Pitch",),
       info="A polyphonic octave divider with one and two octaves below the "
            "played note. Tracking trades speed for stability; Low Track "
            "widens the detector for the lowest strings."),
    fx("Opto Tremolo", MODULATION, ("Rate", "Depth", "Shape", "Level"),
       switches=(TAP,), readbacks=("Rate", "Phase")),
    fx("Studio Compressor", DYNAMIC, ("Sustain", "Attack", "Release", "Blend", "Level"),
       switches=("Limiter",), readbacks=("Gain Reduction",),
       info="A transparent feed-back compressor with a parallel blend, for "
            "even picking and long sustain. The editor shows the gain "
            "reduction as you play."),
    fx("Hall Reverb", OTHER, ("Decay", "Pre-Delay", "Size", "Tone", "Mix"),
       switches=("Trails:OFF:ON",), size=IMAGE_PAGE,
       info="A large concert hall with a smooth, dense tail. With Trails on, "
            "the reverb rings out after the effect is switched off."),
    fx("Granite Fuzz", GAIN, ("Fuzz", "Bias", "Tone", "Level"),
       switches=("Octave:OFF:ON", "Gate:OFF:ON")),
    fx("IR Loader + EQ", IMPULSE_RESPONSE, ("Level", "Low", "Mid", "High"),
       ir_slot=IrSlot(230, 882), size=4096,
       info="Plays a loaded speaker-cabinet impulse response, followed by a "
            "three-band equaliser to fit the cabinet to the room. The pedal "
            "comes with a default cabinet; load your own from the editor."),
    fx("Noise Gate", DYNAMIC, ("Threshold", "Release", "Depth"),
       readbacks=("Gate",),
       info="A fast noise gate that closes when the signal falls below the "
            "threshold. The editor shows whether the gate is open."),
    fx("Quad Phaser", MODULATION, ("Rate", "Depth", "Feedback", "Mix"),
       switches=(TAP,), multis=("Stages;4;6;8;12",), readbacks=("Rate",)),
    fx("Treble Booster", GAIN, ("Boost", "Range"), line_ends="lf"),
    fx("Square Synth", SYNTHESIS, ("Filter", "Resonance", "Attack", "Decay", "Synth", "Dry"),
       switches=("Envelope:UP:DOWN",), multis=("Wave;Square;Saw;Pulse",),
       show_zero_readbacks=True),
    fx("Spring Reverb", OTHER, ("Dwell", "Tone", "Mix"),
       switches=("Springs:TWO:THREE",), line_ends="lf"),
    fx("Mosfet Crunch", GAIN, ("Gain", "Bass", "Treble", "Level"),
       switches=("Clipping:HARD:SOFT",)),
    fx("Analog Echo", MODULATION, ("Time", "Repeats", "Mix", "Modulation"),
       switches=(TAP,), readbacks=("Time",)),
    fx("Tolvane + IR Loader", IMPULSE_RESPONSE, ("Gain", "Level", "Low", "High"),
       ir_slot=IrSlot(362, 703), size=4480,
       info="Tolvane, our warm two-stage preamp voice, feeding a speaker "
            "cabinet impulse response: a complete amplifier in one effect. "
            "Low and High shape the preamp before the cabinet."),
    fx("Auto Wah", FILTER, ("Sensitivity", "Range", "Q", "Level"),
       switches=("Direction:UP:DOWN",), readbacks=("Envelope",)),
    fx("Velvet Distortion", GAIN, ("Distortion", "Tone", "Contour", "Level"),
       switches=("Voice:SMOOTH:RAW",)),
    fx("Harmonic Tremolo", MODULATION, ("Rate", "Depth", "Crossover", "Level"),
       multis=("Sine Range;I;II;III;IV;V",), show_zero_readbacks=True,
       line_ends="mixed", lf_lines=1),
    fx("Ring Modulator", SYNTHESIS, ("Frequency", "Mix", "Drift"),
       switches=("Range:LOW:HIGH",), multis=("Carrier;Sine;Square;Triangle",)),
    fx("Plate Reverb", OTHER, ("Decay", "Damping", "Pre-Delay", "Mix"),
       switches=("Freeze:OFF:ON@",), large=True),
    fx("Copper Drive", GAIN, ("Drive", "Tone", "Level"),
       switches=("Mids:FLAT:PUSH",)),
    fx("Plimt + IR Loader", IMPULSE_RESPONSE, ("Drive", "Level", "Low", "High"),
       ir_slot=IrSlot(370, 703), size=4608,
       info="Plimt, our crisp and percussive clean-to-crunch amplifier "
            "voice, into a speaker cabinet impulse response. Drive takes it "
            "from glassy cleans to a snappy edge of break-up."),
    fx("Ping Pong Delay", MODULATION,
       ("Time", "Feedback", "Mix", "Spread", "Tone", "Modulation", "Ducking"),
       switches=(TAP, "Sync:FREE:TEMPO", "Trails:OFF:ON"), readbacks=("Tempo", "Side"),
       line_ends="mixed", lf_lines=8, large=True,
       info="A stereo delay whose repeats bounce between the left and right "
            "outputs. Ducking lowers the repeats while you play and lets "
            "them bloom in the gaps; Sync locks the time to the tapped tempo."),
    fx("Envelope Filter", FILTER, ("Sensitivity", "Resonance", "Range", "Mix"),
       switches=("Mode:LOWPASS:BANDPASS",), multis=("Poles;2;4",)),
    fx("Stack Distortion", GAIN, ("Gain", "Bass", "Middle", "Treble", "Presence", "Level"),
       switches=("Channel:CRUNCH:LEAD",)),
    fx("Pitch Shifter", SYNTHESIS, ("Shift", "Fine", "Mix", "Level"),
       switches=("Latency:LOW:SMOOTH",), multis=("Interval;-12;-7;-5;+5;+7;+12",),
       readbacks=("Pitch",), size=IMAGE_PAGE + 1,
       info="A polyphonic pitch shifter for fixed intervals up to an octave "
            "either way. Fine detunes the shifted voice for a doubling "
            "effect; LOW latency favours feel, SMOOTH favours clean chords."),
    fx("Phrase Looper", OTHER, ("Loop Level", "Dry"),
       switches=("Record:REC:PLAY@", "Overdub", "Undo:Undo:Undo@"),
       readbacks=("Position", "Length"), large=True,
       info="A mono looper with up to 28 seconds of recording. Record starts "
            "and closes the loop, Overdub layers new parts on top and Undo "
            "removes the last layer. The editor shows the loop length and "
            "the play position."),
    fx("Rattle Fuzz", GAIN, ("Fuzz", "Starve", "Tone", "Level"),
       switches=("Gate:OFF:ON",)),
    fx("Rotary Cabinet", MODULATION, ("Drive", "Horn Level", "Drum Level", "Ramp", "Mix"),
       switches=("Speed:SLOW:FAST", "Brake:OFF:ON"), readbacks=("Horn", "Drum", "Speed"),
       large=True,
       info="A rotating speaker cabinet with a separate horn and drum, each "
            "with its own inertia. Ramp sets how long the change between "
            "slow and fast takes; Brake stops both rotors."),
    fx("Bass Synth", SYNTHESIS, ("Filter", "Resonance", "Decay", "Synth", "Dry"),
       multis=("Wave;Saw;Square;Sub",), line_ends="lf"),
    fx("Basic IR Loader", IMPULSE_RESPONSE, ("Level", "Low", "High"),
       ir_slot=IrSlot(230, 912), size=3904,
       info="The plainest way to a speaker cabinet: one impulse response "
            "with the longest slot of the IR effects, and a low and a high "
            "shelf to adjust it."),
    fx("Graphic EQ", FILTER,
       ("62 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz",
        "16 kHz", "Level"),
       switches=("Curve:FLAT:SHAPED",), show_zero_readbacks=True,
       info="A nine-band graphic equaliser with octave-wide bands. SHAPED "
            "applies a gentle, fixed loudness contour on top of the bands."),
    fx("Silk Preamp", GAIN, ("Gain", "Bass", "Treble", "Level"),
       switches=("Bright:OFF:ON",)),
    fx("Warble Vibrato", MODULATION, ("Rate", "Depth", "Rise"),
       switches=("Latch:OFF:ON", TAP), line_ends="lf"),
    fx("Shimmer Reverb", OTHER, ("Decay", "Shimmer", "Tone", "Mix"),
       switches=("Freeze:OFF:ON@",), multis=("Interval;Octave;Fifth;Fourth;Octave+Fifth",),
       readbacks=("Level",), size=IMAGE_MAX, line_ends="mixed", lf_lines=3,
       info="A long, airy reverb whose tail is pitch-shifted back into "
            "itself, building an organ-like halo above the notes. Freeze "
            "holds the current tail for as long as you like."),
    fx("Lead Saturator", GAIN, ("Saturation", "Focus", "Level"),
       switches=("Clipping:HARD:SOFT",)),
    fx("Multi Tap Delay", MODULATION, ("Time", "Feedback", "Mix", "Spread", "Tone"),
       switches=(TAP,), multis=("Pattern;1;2;3;4;5;6;7;8",),
       readbacks=("Tempo", "Tap 1", "Tap 2", "Tap 3"), large=True),
    fx("Harmonizer", SYNTHESIS, ("Mix", "Voice 1", "Voice 2", "Level"),
       switches=("Mode:PARALLEL:DIATONIC",),
       multis=("Key;C;C#;D;D#;E;F;F#;G;G#;A;A#;B", "Scale;Major;Minor"),
       readbacks=("Note",), line_ends="mixed", lf_lines=5, large=True),
    fx("Valve Push", GAIN, ("Push", "Tone", "Level"), switches=("Sag:OFF:ON",)),
    fx("Chorus+Echo", MODULATION, ("Rate", "Depth", "Time", "Repeats", "Mix"),
       switches=(TAP, "Order:CHORUS FIRST:ECHO FIRST"), readbacks=("Tempo",)),
    fx("Thunder Bass Drive", GAIN, ("Drive", "Blend", "Low", "High", "Level"),
       switches=("Voicing:GUITAR:BASS",)),
    fx("Ensemble", MODULATION, ("Rate", "Depth", "Mix"), multis=("Mode;I;II;I+II",)),
    fx("Upper Octave", SYNTHESIS, ("Octave", "Dry", "Tone"), switches=("Ring:OFF:ON",)),
    fx("Reverse Delay", MODULATION, ("Time", "Feedback", "Mix", "Smear"),
       switches=(TAP,), readbacks=("Tempo",), large=True),
    fx("Pan Tremolo", MODULATION, ("Rate", "Depth", "Width"),
       multis=("Wave;Sine;Triangle;Square",), line_ends="lf"),
    fx("Volume Swell", OTHER, ("Attack", "Sensitivity", "Level"), readbacks=("Envelope",)),
    fx("Stereo Widener", OTHER, ("Width", "Delay", "Level"), switches=("Mono Check:OFF:ON",)),
    fx("Octave + Fuzz", GAIN, ("Fuzz", "Octave", "Tone", "Level"),
       switches=("Octave Up:OFF:ON",)),
    fx("Midnight Overdrive", GAIN, ("Drive", "Tone", "Level"),
       switches=("Low Cut:OFF:ON",), show_zero_readbacks=True),
    # A development effect: its descriptor declares one read-back it never
    # lists and more parameters than the image header has address slots.
    fx("Prototype Sequencer", None,
       tuple(f"Step {i}" for i in range(1, 9)) + ("Rate", "Glide"),
       switches=tuple(f"Step {i}:MUTE:PLAY" for i in range(1, 9))
       + (TAP, "Run:STOP:RUN", "Reset:Reset:Reset@", "Direction:FORWARD:BACKWARD"),
       multis=("Shape;Saw;Square;Triangle;Sine", "Division;1/4;1/8;1/16;Triplet"),
       readbacks=("Step",), readback_lines_missing=True, large=True),
    fx("Test Tone", None, ("Frequency", "Level"), multis=("Wave;Sine;Square;Noise",),
       line_ends="lf"),
    fx("Signal Probe", None, ("Input Gain",), switches=("Hold:OFF:ON@",),
       readbacks=("Peak", "RMS", "Pitch", "Clip")),
    fx("Freeze Pad", None, ("Attack", "Release", "Level", "Blend"),
       switches=("Sample:OFF:ON@", "Layer:OFF:ON"), readbacks=("Gate",), large=True),
    fx("Glitch Machine", None, ("Chance", "Length", "Pitch", "Mix"),
       switches=(TAP,), multis=("Mode;Stutter;;Reverse",), readbacks=("Tempo",)),
    fx("Bit Crusher", None, ("Bits", "Rate", "Mix"), switches=("Dither:OFF:ON",)),
    fx("Dry Through", None, ("Level",), size=IMAGE_MIN),
)

IR_EFFECT_NAMES = ("IR Loader + EQ", "Tolvane + IR Loader", "Plimt + IR Loader",
                   "Basic IR Loader")
# Two descriptors from the pedal's catalogue carry a switch line with no
# positions; the editor must cope with them.
SWITCH_WITHOUT_POSITIONS = {"Studio Compressor": "Limiter", "Phrase Looper": "Overdub"}
OVERSIZED_EFFECT = "Prototype Sequencer"
OVERSIZED_COUNTS = "AC21"


def resource_name(display_name: str) -> str:
    """The resource an effect's files are named after; the order matters."""
    name = display_name.replace(" ", "_").replace("-", "_")
    return name.replace("+", "plus").replace("X", "mult")


def effect_file(effect: Effect) -> str:
    return resource_name(effect.name).upper()


def descriptor_file(effect: Effect) -> str:
    return (resource_name(effect.name) + "_CTRLS").upper()


def info_file(effect: Effect) -> str:
    return (resource_name(effect.name) + "_INFO").upper()


def numbered_effects() -> list[tuple[int, Effect]]:
    return list(enumerate(EFFECTS, start=1))


def text_lines(lines: list[str], ending: bytes = CRLF) -> bytes:
    return b"".join(line.encode("ascii") + ending for line in lines)


def catalogue_text() -> bytes:
    lines = [f"0:{EMPTY_EFFECT_NAME}"]
    lines += [f"{number:X}:{effect.name}" for number, effect in numbered_effects()]
    return text_lines(lines)


def category_list_text(category: str) -> bytes:
    return text_lines([e.name for e in EFFECTS if e.category == category])


# --------------------------------------------------------------------------
# Control descriptors
# --------------------------------------------------------------------------

def counts_line(effect: Effect) -> str:
    line = f"{len(effect.pots):X}{len(effect.switches):X}{len(effect.multis):X}"
    if effect.readbacks or effect.show_zero_readbacks:
        line += f"{len(effect.readbacks):X}"
    return line


def descriptor_lines(effect: Effect) -> list[str]:
    lines = [counts_line(effect), *effect.pots, *effect.switches, *effect.multis]
    if not effect.readback_lines_missing:
        lines += effect.readbacks
    return lines


def line_ending(effect: Effect, index: int) -> bytes:
    """Descriptors come from different tools on the pedal side, hence the mix."""
    if effect.line_ends == "lf":
        return LF
    if effect.line_ends == "mixed" and index < effect.lf_lines:
        return LF
    return CRLF


def descriptor_text(effect: Effect) -> bytes:
    lines = descriptor_lines(effect)
    return b"".join(line.encode("ascii") + line_ending(effect, i)
                    for i, line in enumerate(lines))


# --------------------------------------------------------------------------
# Effect images
# --------------------------------------------------------------------------

def rng_for(label: str) -> random.Random:
    """An independent, reproducible stream per item, so one edit moves nothing else."""
    return random.Random(f"korvo-data/{SEED}/{label}")


def drawn_image_size(number: int, effect: Effect) -> int:
    if effect.size is not None:
        return effect.size
    rng = rng_for(f"image-size/{number}")
    if effect.large:
        return rng.randrange(5632, 9216, 16)
    return rng.randrange(1344, 5248, 16)


def parameter_addresses(number: int, effect: Effect) -> list[int]:
    """DSP addresses of the parameters, in order; the leftovers fill unused slots."""
    rng = rng_for(f"addresses/{number}")
    used = min(effect.parameter_count, ADDRESS_SLOTS)
    address = 0x0000 if effect.first_address_zero else rng.randrange(0x0100, 0x1C00, 2)
    addresses = []
    for _ in range(used):
        addresses.append(address)
        address += rng.choice((1, 2, 2, 4, 8))
    # Some images were built from another effect's header and keep its
    # addresses in the unused slots; the pedal never reads them.
    leftovers = number % 5 == 0
    while len(addresses) < ADDRESS_SLOTS:
        addresses.append(rng.randrange(0x0100, 0x2000) if leftovers else UNUSED_ADDRESS)
    return addresses


def impulse_response(words: int, rng: random.Random) -> list[int]:
    """A cabinet-like decaying noise burst: full scale first, -60 dB at the end."""
    full_scale = 0x7FFFFF
    decay = math.log(1000.0) / words
    samples = [full_scale]
    for i in range(1, words):
        magnitude = full_scale * math.exp(-decay * i) * rng.uniform(0.2, 1.0)
        sign = rng.choice((-1, 1))
        samples.append(max(-0x800000, min(full_scale, sign * round(magnitude))))
    return samples


def ir_slot_bytes(slot: IrSlot, rng: random.Random) -> bytes:
    # 24-bit samples, sign-extended to the DSP's 32-bit words, MSB first.
    return b"".join(struct.pack(">i", s) for s in impulse_response(slot.words, rng))


def effect_image(number: int, effect: Effect) -> bytes:
    size = drawn_image_size(number, effect)
    rng = rng_for(f"image/{number}")
    image = bytearray(rng.randbytes(size))
    image[0] = UPLOAD_CODE
    image[1:3] = struct.pack(">H", size)
    addresses = parameter_addresses(number, effect)
    image[ADDRESS_FIRST:ADDRESS_FIRST + 2 * ADDRESS_SLOTS] = struct.pack(">16H", *addresses)
    image[EFFECT_NUMBER_OFFSET] = number
    image[PARAMETER_COUNT_OFFSET] = effect.parameter_count
    if effect.ir_slot is not None:
        slot = effect.ir_slot
        image[slot.offset:slot.end] = ir_slot_bytes(slot, rng_for(f"ir/{number}"))
    return bytes(image)


def image_hex_text(image: bytes) -> bytes:
    return image.hex().upper().encode("ascii") + CRLF


# --------------------------------------------------------------------------
# Effect descriptions
# --------------------------------------------------------------------------

CONTROL_HELP = {
    "Fuzz": "how hard the signal is driven into the fuzz",
    "Drive": "how hard the signal is driven into clipping",
    "Gain": "the amount of gain before the clipping stage",
    "Boost": "the amount of clean gain",
    "Tone": "the brightness of the output",
    "Level": "the output volume",
    "Bass": "low frequencies",
    "Middle": "middle frequencies",
    "Mid": "middle frequencies",
    "Treble": "high frequencies",
    "Low": "low shelf",
    "High": "high shelf",
    "Presence": "the upper harmonics",
    "Time": "the delay time",
    "Feedback": "how much of the output returns to the input",
    "Mix": "the balance of the effect against the dry signal",
    "Rate": "the speed of the modulation",
    "Depth": "the amount of modulation",
    "Wow": "slow pitch wander of the tape",
    "Flutter": "fast pitch wander of the tape",
    "Age": "how dark and worn the repeats sound",
    "Position": "the filter position, normally set by the expression pedal",
    "Q": "the sharpness of the filter peak",
    "Range": "the frequency span of the sweep",
    "Manual": "the centre of the sweep",
    "Sustain": "the amount of compression",
    "Attack": "how fast the effect reacts",
    "Release": "how fast the effect lets go",
    "Blend": "the amount of untreated signal mixed back in",
    "Decay": "the length of the tail",
    "Pre-Delay": "the gap before the reverb starts",
    "Size": "the size of the room",
    "Threshold": "the level below which the gate closes",
    "Sub 1": "the level of the voice one octave down",
    "Sub 2": "the level of the voice two octaves down",
    "Dry": "the level of the untreated signal",
    "Filter": "the cutoff of the low-pass filter",
    "Shift": "the interval of the shifted voice",
    "Fine": "detune of the shifted voice",
    "Loop Level": "the playback volume of the loop",
    "Spread": "the stereo width of the repeats",
    "Modulation": "the amount of chorus on the repeats",
    "Ducking": "how much the repeats drop while you play",
    "Horn Level": "the level of the treble rotor",
    "Drum Level": "the level of the bass rotor",
    "Ramp": "the time the rotors take to change speed",
    "Shimmer": "the amount of pitch-shifted signal in the tail",
}


def control_item(control: str) -> str:
    """One list item: pot, switch (":"), button ("@") or multi-switch (";")."""
    if ";" in control:
        name, *positions = control.split(";")
        shown = ", ".join(p if p else "(not connected)" for p in positions)
        return f"<b>{html.escape(name)}</b>: selector, positions {html.escape(shown)}"
    if ":" in control:
        name, off, on = control.rstrip("@").split(":", 2)
        kind = "button" if "@" in control else "switch"
        shown = off if off == on else f"{off} / {on}"
        return f"<b>{html.escape(name)}</b>: {kind}, {html.escape(shown)}"
    if control in (SWITCH_WITHOUT_POSITIONS.values()):
        return f"<b>{html.escape(control)}</b>: switch"
    help_text = CONTROL_HELP.get(control)
    suffix = f": {html.escape(help_text)}" if help_text else ""
    return f"<b>{html.escape(control)}</b>{suffix}"


def info_page(effect: Effect) -> bytes:
    controls = [*effect.pots, *effect.switches, *effect.multis]
    items = [f"<li>{control_item(c)}</li>" for c in controls]
    readbacks = ""
    if effect.readbacks:
        shown = ", ".join(effect.readbacks)
        readbacks = f"<p>The editor shows: {html.escape(shown)}.</p>"
    title = html.escape(effect.name)
    lines = [
        "<!DOCTYPE html>",
        "<html>",
        f"<head><meta charset=\"us-ascii\"><title>{title}</title></head>",
        "<body>",
        f"<h2>{title}</h2>",
        f"<p>{html.escape(effect.info)}</p>",
        "<h3>Controls</h3>",
        "<ul>",
        *items,
        "</ul>",
        *([readbacks] if readbacks else []),
        "</body>",
        "</html>",
    ]
    return text_lines(lines, LF)


# --------------------------------------------------------------------------
# Firmware images
# --------------------------------------------------------------------------

FLASH_BASE = 0x08000000
VERSION_RECORD = 0x0801FC00      # the editor writes the firmware number here
INITIAL_STACK = 0x20005000       # top of the STM32F1's 20 KiB of RAM
VECTOR_COUNT = 16 + 43           # Cortex-M3 system vectors + medium-density IRQs
FIRMWARE_SIZES = (41252, 41396, 41420, 41356, 41712)
THUMB_BRANCH_TO_SELF = b"\xfe\xe7"  # "b ." : how the default handler parks the CPU

# Interrupts the pedal firmware serves; every other vector goes to Default_Handler.
SERVED_VECTORS = (
    1,                 # Reset
    2, 3, 4, 5, 6,     # NMI, HardFault, MemManage, BusFault, UsageFault
    11, 14, 15,        # SVCall, PendSV, SysTick
    16 + 14, 16 + 15,  # DMA1 channels 4 and 5: the USB bridge's UART
    16 + 18,           # ADC1_2: the pots
    16 + 23,           # EXTI9_5: footswitches
    16 + 28,           # TIM2: tap tempo
    16 + 37,           # USART1: link to the editor
    16 + 40,           # EXTI15_10: expression pedal detect
)


def firmware_handlers(version: int, size: int) -> dict[int, int]:
    """Vector index -> handler offset in the image; index 0 is Default_Handler."""
    rng = rng_for(f"firmware-handlers/{version}")
    handlers = {1: 0x130 + 0x24 * (version - 1)}  # Reset_Handler just after the table
    code_start, code_end = 0x400, size - 0x200
    offsets = sorted(rng.sample(range(code_start // 2, code_end // 2), len(SERVED_VECTORS)))
    for index, half_words in zip(SERVED_VECTORS[1:], offsets):
        handlers[index] = 2 * half_words
    handlers[0] = 2 * offsets[-1]
    return handlers


def vector_table(handlers: dict[int, int]) -> bytes:
    # Reserved slots point to Default_Handler as well: a corrupt jump there
    # then parks the CPU instead of running off into the weeds.
    words = [INITIAL_STACK]
    for index in range(1, VECTOR_COUNT):
        offset = handlers.get(index, handlers[0])
        words.append(FLASH_BASE + offset + 1)  # Thumb bit
    return struct.pack(f"<{VECTOR_COUNT}I", *words)


def firmware_image(version: int) -> bytes:
    size = FIRMWARE_SIZES[version - 1]
    image = bytearray(rng_for(f"firmware/{version}").randbytes(size))
    handlers = firmware_handlers(version, size)
    table = vector_table(handlers)
    image[:len(table)] = table
    for index in (0, 2, 3, 4, 5, 6):  # default and fault handlers park the CPU
        offset = handlers[index]
        image[offset:offset + 2] = THUMB_BRANCH_TO_SELF
    return bytes(image)


def firmware_file(version: int) -> str:
    return f"Firmware_{version}"


# --------------------------------------------------------------------------
# Looks (Qt style sheets)
# --------------------------------------------------------------------------

STYLE_TEMPLATE = string.Template("""\
/* Korvo Editor look ${index}: ${title} */
/* ${summary} */

QWidget {
    background-color: ${window};
    color: ${text};
    selection-background-color: ${accent};
    selection-color: ${accent_text};
}

QWidget:disabled {
    color: ${disabled_text};
}

QMainWindow, QDialog {
    background-color: ${window};
}

QMainWindow::separator {
    background-color: ${border};
    width: 1px;
    height: 1px;
}

QStatusBar {
    background-color: ${bar_bg};
    border-top: 1px solid ${border};
}

QToolTip {
    background-color: ${tooltip_bg};
    color: ${tooltip_text};
    border: 1px solid ${border};
    padding: 3px;
}

/* Menus */

QMenuBar {
    background-color: ${bar_bg};
    color: ${text};
    border-bottom: 1px solid ${border};
}

QMenuBar::item {
    background-color: transparent;
    padding: 2px 7px;
}

QMenuBar::item:selected {
    background-color: ${hover_bg};
}

QMenuBar::item:pressed {
    background-color: ${accent};
    color: ${accent_text};
}

QMenuBar::item:disabled {
    color: ${disabled_text};
}

QMenu {
    background-color: ${menu_bg};
    color: ${text};
    border: 1px solid ${border};
    padding: 4px 0px;
}

QMenu::item {
    background-color: transparent;
    padding: 4px 24px 4px 24px;
}

QMenu::item:selected {
    background-color: ${accent};
    color: ${accent_text};
}

QMenu::item:disabled {
    color: ${disabled_text};
    background-color: transparent;
}

QMenu::separator {
    height: 1px;
    background-color: ${border};
    margin: 4px 8px;
}

/* Buttons */

QPushButton {
    background-color: ${button};
    color: ${button_text};
    border: 1px solid ${border};
    border-radius: ${radius};
    padding: 1px 4px;
    min-height: 14px;
}

QPushButton:hover {
    background-color: ${button_hover};
}

QPushButton:pressed, QPushButton:checked {
    background-color: ${button_pressed};
}

QPushButton:default {
    border-color: ${accent};
}

QPushButton:focus {
    border: ${focus_width} solid ${focus};
    padding: ${focus_padding};
}

QPushButton:disabled {
    background-color: ${disabled_bg};
    color: ${disabled_text};
    border: 1px ${disabled_border_style} ${disabled_border};
}

/* The slide switch paints itself from its palette: track, knob and the
   colour of the "on" track; its focus frame in the look's focus colour. */
SwitchButton {
    background-color: ${switch_off};
    color: ${switch_knob};
    selection-background-color: ${accent};
    selection-color: ${accent_text};
    qproperty-focusColor: ${focus};
}

SwitchButton:disabled {
    background-color: ${disabled_bg};
    color: ${disabled_text};
    selection-background-color: ${disabled_border};
    selection-color: ${disabled_text};
}

/* Labels */

QLabel {
    background-color: transparent;
}

QLabel:disabled {
    color: ${disabled_text};
}

/* Effect lists */

QListWidget {
    background-color: ${base};
    alternate-background-color: ${alt_base};
    color: ${text};
    border: 1px solid ${border};
}

QListWidget:focus {
    border: ${focus_width} solid ${focus};
}

QListWidget:disabled {
    background-color: ${disabled_bg};
    color: ${disabled_text};
}

QListWidget::item {
    padding: 1px 4px;
}

QListWidget::item:hover {
    background-color: ${hover_bg};
}

QListWidget::item:selected {
    background-color: ${accent};
    color: ${accent_text};
}

QListWidget::item:selected:!active {
    background-color: ${accent_inactive};
    color: ${accent_inactive_text};
}

QListWidget::item:disabled {
    background-color: transparent;
    color: ${disabled_text};
}

/* Parameter sliders */

QSlider::groove:horizontal {
    height: 6px;
    background-color: ${groove};
    border: 1px solid ${groove_border};
    border-radius: 3px;
}

QSlider::groove:vertical {
    width: 6px;
    background-color: ${groove};
    border: 1px solid ${groove_border};
    border-radius: 3px;
}

QSlider::sub-page:horizontal, QSlider::add-page:vertical {
    background-color: ${accent};
    border: 1px solid ${groove_border};
    border-radius: 3px;
}

QSlider::handle:horizontal {
    background-color: ${handle};
    border: 1px solid ${handle_border};
    width: 14px;
    margin: -5px 0px;
    border-radius: 7px;
}

QSlider::handle:vertical {
    background-color: ${handle};
    border: 1px solid ${handle_border};
    height: 14px;
    margin: 0px -5px;
    border-radius: 7px;
}

QSlider::handle:hover {
    background-color: ${button_hover};
}

QSlider::handle:focus {
    border: ${focus_width} solid ${focus};
}

QSlider::sub-page:horizontal:disabled, QSlider::add-page:vertical:disabled {
    background-color: ${disabled_border};
}

QSlider::groove:disabled {
    background-color: ${disabled_bg};
    border-color: ${disabled_border};
}

QSlider::handle:disabled {
    background-color: ${disabled_bg};
    border: 1px ${disabled_border_style} ${disabled_text};
}

/* Selectors */

QComboBox {
    background-color: ${base};
    color: ${text};
    border: 1px solid ${border};
    border-radius: ${radius};
    padding: 1px 18px 1px 4px;
    min-height: 14px;
}

QComboBox:hover {
    border-color: ${accent};
}

QComboBox:focus {
    border: ${focus_width} solid ${focus};
}

QComboBox:disabled {
    background-color: ${disabled_bg};
    color: ${disabled_text};
    border: 1px ${disabled_border_style} ${disabled_border};
}

QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: top right;
    width: 20px;
    border-left: 1px solid ${border};
}

QComboBox QAbstractItemView {
    background-color: ${menu_bg};
    color: ${text};
    border: 1px solid ${border};
    selection-background-color: ${accent};
    selection-color: ${accent_text};
}

QCheckBox, QRadioButton {
    background-color: transparent;
    spacing: 6px;
}

QCheckBox:disabled, QRadioButton:disabled {
    color: ${disabled_text};
}

QCheckBox::indicator, QRadioButton::indicator {
    width: 14px;
    height: 14px;
    background-color: ${base};
    border: 1px solid ${indicator_border};
}

QCheckBox::indicator {
    border-radius: 3px;
}

QRadioButton::indicator {
    border-radius: 8px;
}

QCheckBox::indicator:hover, QRadioButton::indicator:hover {
    border-color: ${accent};
}

QCheckBox::indicator:focus, QRadioButton::indicator:focus {
    border: ${focus_width} solid ${focus};
    width: ${focus_indicator};
    height: ${focus_indicator};
}

QCheckBox::indicator:checked {
    background-color: ${accent};
}

QCheckBox::indicator:indeterminate {
    background-color: ${groove};
}

QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 ${accent}, stop: 0.5 ${accent}, stop: 0.6 ${base}, stop: 1 ${base});
}

QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
    background-color: ${disabled_bg};
    border: 1px ${disabled_border_style} ${disabled_text};
}

QCheckBox::indicator:checked:disabled {
    background-color: ${disabled_text};
}

QRadioButton::indicator:checked:disabled {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 ${disabled_text}, stop: 0.5 ${disabled_text},
        stop: 0.6 ${disabled_bg}, stop: 1 ${disabled_bg});
}

/* Text */

QPlainTextEdit, QLineEdit {
    background-color: ${base};
    color: ${text};
    border: 1px solid ${border};
    selection-background-color: ${accent};
    selection-color: ${accent_text};
}

QLineEdit {
    border-radius: ${radius};
    padding: 2px 4px;
}

QPlainTextEdit:focus, QLineEdit:focus {
    border: ${focus_width} solid ${focus};
}

QPlainTextEdit:disabled, QLineEdit:disabled {
    background-color: ${disabled_bg};
    color: ${disabled_text};
    border: 1px ${disabled_border_style} ${disabled_border};
}

QGroupBox {
    border: 1px solid ${border};
    border-radius: ${radius};
    margin-top: 14px;
    padding-top: 6px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 8px;
    padding: 0px 4px;
    color: ${text};
}

QGroupBox::title:disabled {
    color: ${disabled_text};
}

/* Progress of uploads and firmware upgrades */

QProgressBar {
    background-color: ${base};
    color: ${progress_text};
    border: 1px solid ${border};
    border-radius: ${radius};
    text-align: center;
    min-height: 16px;
}

QProgressBar::chunk {
    background-color: ${chunk};
}

QProgressBar:disabled {
    background-color: ${disabled_bg};
    color: ${disabled_text};
    border: 1px ${disabled_border_style} ${disabled_border};
}

QProgressBar::chunk:disabled {
    background-color: ${disabled_border};
}
""")


@dataclass(frozen=True)
class Look:
    title: str
    summary: str
    colours: dict[str, str]
    focus_width: int = 2
    radius: int = 3
    disabled_border_style: str = "solid"


def look(title: str, summary: str, **colours: str) -> Look:
    focus_width = int(colours.pop("focus_width", 2))
    radius = int(colours.pop("radius", 3))
    style = colours.pop("disabled_border_style", "solid")
    return Look(title, summary, colours, focus_width, radius, style)


LOOKS: tuple[Look, ...] = (
    look("Daylight", "Light grey windows and white fields; the default look.",
         window="#F2F2F2", text="#1C1C1C", base="#FFFFFF", alt_base="#F6F6F6",
         bar_bg="#E9E9E9", menu_bg="#FFFFFF", button="#FBFBFB", button_text="#1C1C1C",
         button_hover="#E6EEF9", button_pressed="#CFDDF3", hover_bg="#E6EEF9",
         border="#ADADAD", indicator_border="#7A7A7A", accent="#2D6BCB",
         accent_text="#FFFFFF", accent_inactive="#C9D8F0", accent_inactive_text="#1C1C1C",
         chunk="#8DB0E8", progress_text="#1C1C1C", groove="#D4D4D4",
         groove_border="#ADADAD", handle="#FFFFFF", handle_border="#7A7A7A",
         disabled_text="#6F6F6F", disabled_bg="#E8E8E8", disabled_border="#BDBDBD",
         focus="#2D6BCB", tooltip_bg="#FFFFE6", tooltip_text="#1C1C1C",
         switch_off="#BDBDBD", switch_knob="#FFFFFF"),
    look("Night", "Dark grey surfaces with a blue accent, for dim rooms.",
         window="#2A2B2F", text="#E4E4E6", base="#1E1F22", alt_base="#25262A",
         bar_bg="#232427", menu_bg="#232427", button="#3A3C42", button_text="#E4E4E6",
         button_hover="#46484F", button_pressed="#53565E", hover_bg="#34363B",
         border="#55585F", indicator_border="#8A8D94", accent="#3D7EDB",
         accent_text="#FFFFFF", accent_inactive="#37485F", accent_inactive_text="#E4E4E6",
         chunk="#2F63AE", progress_text="#E4E4E6", groove="#3A3C42",
         groove_border="#55585F", handle="#C9CBD0", handle_border="#1E1F22",
         disabled_text="#8C8E94", disabled_bg="#303135", disabled_border="#45474D",
         focus="#6FA6F5", tooltip_bg="#3A3C42", tooltip_text="#F0F0F0",
         switch_off="#55585F", switch_knob="#E4E4E6"),
    look("High Contrast", "Black, white and yellow with wide focus frames; "
         "disabled controls are grey with dashed frames.",
         window="#000000", text="#FFFFFF", base="#000000", alt_base="#0D0D0D",
         bar_bg="#000000", menu_bg="#000000", button="#000000", button_text="#FFFFFF",
         button_hover="#2B2B00", button_pressed="#4D4D00", hover_bg="#2B2B00",
         border="#FFFFFF", indicator_border="#FFFFFF", accent="#FFFF00",
         accent_text="#000000", accent_inactive="#C8C800", accent_inactive_text="#000000",
         # Yellow bands above and below a black middle keep the white
         # percentage readable over the filled part.
         chunk="qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #FFFF00, "
               "stop: 0.28 #FFFF00, stop: 0.29 #000000, stop: 0.71 #000000, "
               "stop: 0.72 #FFFF00, stop: 1 #FFFF00)",
         progress_text="#FFFFFF", groove="#000000", groove_border="#FFFFFF",
         handle="#FFFFFF", handle_border="#000000", disabled_text="#A6A6A6",
         disabled_bg="#000000", disabled_border="#A6A6A6", focus="#FFFF00",
         tooltip_bg="#000000", tooltip_text="#FFFF00", switch_off="#6E6E6E",
         switch_knob="#FFFFFF", focus_width="3", radius="0",
         disabled_border_style="dashed"),
    look("Harbour", "Pale blue surfaces with navy text.",
         window="#E3ECF7", text="#0E2238", base="#FFFFFF", alt_base="#F1F6FC",
         bar_bg="#CADBF0", menu_bg="#F7FAFE", button="#D3E2F5", button_text="#0E2238",
         button_hover="#BFD5F0", button_pressed="#A6C4EA", hover_bg="#D6E5F7",
         border="#7F9CC2", indicator_border="#4F6F99", accent="#1D5BAA",
         accent_text="#FFFFFF", accent_inactive="#B5CDEB", accent_inactive_text="#0E2238",
         chunk="#5E93D6", progress_text="#0E2238", groove="#B5C9E3",
         groove_border="#7F9CC2", handle="#FFFFFF", handle_border="#1D5BAA",
         disabled_text="#5F7085", disabled_bg="#D9E2EE", disabled_border="#A9B8CC",
         focus="#0A3F85", tooltip_bg="#FFFFFF", tooltip_text="#0E2238",
         switch_off="#9FB4CF", switch_knob="#FFFFFF", radius="4"),
    look("Amber", "Warm dark brown with amber highlights, like valve glow.",
         window="#2B2219", text="#F2E2C6", base="#1F1812", alt_base="#251D16",
         bar_bg="#241C15", menu_bg="#241C15", button="#3D3024", button_text="#F2E2C6",
         button_hover="#4B3B2B", button_pressed="#5A4632", hover_bg="#3A2D21",
         border="#6E573C", indicator_border="#A88A62", accent="#E8972A",
         accent_text="#1E1407", accent_inactive="#6B4C24", accent_inactive_text="#F2E2C6",
         chunk="#8F5714", progress_text="#F2E2C6", groove="#3D3024",
         groove_border="#6E573C", handle="#F2C27A", handle_border="#1F1812",
         disabled_text="#978469", disabled_bg="#30271E", disabled_border="#4E4030",
         focus="#FFB74D", tooltip_bg="#3D3024", tooltip_text="#F2E2C6",
         switch_off="#5A4632", switch_knob="#F2E2C6", radius="4"),
    look("Stage", "Near-black with bright green, readable on a dark stage.",
         window="#0D1310", text="#CFEFD6", base="#080D0A", alt_base="#0F1712",
         bar_bg="#0A100C", menu_bg="#0A100C", button="#17241B", button_text="#CFEFD6",
         button_hover="#1F3325", button_pressed="#285030", hover_bg="#15241A",
         border="#2E4D37", indicator_border="#5E9A6C", accent="#37D468",
         accent_text="#03120A", accent_inactive="#1E5A31", accent_inactive_text="#CFEFD6",
         chunk="#1E7A3C", progress_text="#CFEFD6", groove="#17241B",
         groove_border="#2E4D37", handle="#8CF0A8", handle_border="#080D0A",
         disabled_text="#6E8F76", disabled_bg="#111A14", disabled_border="#25382A",
         focus="#7DFF9F", tooltip_bg="#17241B", tooltip_text="#CFEFD6",
         switch_off="#2E4D37", switch_knob="#CFEFD6", radius="2"),
    look("Solar", "Deep teal background with muted text and blue and yellow accents.",
         window="#002B36", text="#93A1A1", base="#00212B", alt_base="#073642",
         bar_bg="#073642", menu_bg="#073642", button="#073642", button_text="#93A1A1",
         button_hover="#0B4A5A", button_pressed="#125566", hover_bg="#0A3F4C",
         border="#3A6570", indicator_border="#657B83", accent="#268BD2",
         accent_text="#FDF6E3", accent_inactive="#1D4E63", accent_inactive_text="#93A1A1",
         chunk="#1A6A9A", progress_text="#EEE8D5", groove="#073642",
         groove_border="#3A6570", handle="#93A1A1", handle_border="#002B36",
         disabled_text="#6F878F", disabled_bg="#03303C", disabled_border="#1F4A55",
         focus="#B58900", tooltip_bg="#073642", tooltip_text="#EEE8D5",
         switch_off="#3A6570", switch_knob="#EEE8D5"),
    look("Violet", "Dark plum surfaces with a lilac accent.",
         window="#282033", text="#ECE3F6", base="#1E1727", alt_base="#241C2E",
         bar_bg="#221A2C", menu_bg="#221A2C", button="#3A2D4A", button_text="#ECE3F6",
         button_hover="#473859", button_pressed="#574469", hover_bg="#33283F",
         border="#5C4A73", indicator_border="#9C86B8", accent="#9D62E6",
         accent_text="#FFFFFF", accent_inactive="#4A3863", accent_inactive_text="#ECE3F6",
         chunk="#6E3FB0", progress_text="#ECE3F6", groove="#3A2D4A",
         groove_border="#5C4A73", handle="#D6C2F2", handle_border="#1E1727",
         disabled_text="#948AA3", disabled_bg="#2C2437", disabled_border="#41354F",
         focus="#C9A2FF", tooltip_bg="#3A2D4A", tooltip_text="#ECE3F6",
         switch_off="#5C4A73", switch_knob="#ECE3F6", radius="5"),
)


def style_sheet(index: int, chosen: Look) -> bytes:
    # A thicker focus frame takes its width from the padding, so buttons and
    # check boxes keep their size when they gain focus.
    extra = chosen.focus_width - 1
    values = dict(chosen.colours,
                  index=str(index), title=chosen.title, summary=chosen.summary,
                  focus_width=f"{chosen.focus_width}px", radius=f"{chosen.radius}px",
                  disabled_border_style=chosen.disabled_border_style,
                  focus_padding=f"{max(1 - extra, 0)}px {max(4 - extra, 0)}px",
                  focus_indicator=f"{16 - 2 * chosen.focus_width}px")
    return STYLE_TEMPLATE.substitute(values).encode("ascii")


def style_file(index: int) -> str:
    return f"Style_{index}"


# --------------------------------------------------------------------------
# Writing
# --------------------------------------------------------------------------

def generated_files() -> dict[str, bytes]:
    files = {"EFFECT_LIST": catalogue_text()}
    for category in CATEGORIES:
        files[category] = category_list_text(category)
    for number, effect in numbered_effects():
        files[effect_file(effect)] = image_hex_text(effect_image(number, effect))
        files[descriptor_file(effect)] = descriptor_text(effect)
        if effect.info:
            files[info_file(effect)] = info_page(effect)
    for version in range(1, len(FIRMWARE_SIZES) + 1):
        files[firmware_file(version)] = firmware_image(version)
    for index, chosen in enumerate(LOOKS):
        files[style_file(index)] = style_sheet(index, chosen)
    return files


def write_data(files: dict[str, bytes]) -> None:
    DATA_DIR.mkdir(exist_ok=True)
    wanted = set(files)
    # The build compiles in every file of the folder: drop what a renamed or
    # removed effect left behind.
    for stale in DATA_DIR.iterdir():
        if stale.is_file() and stale.name not in wanted:
            stale.unlink()
    for name, content in files.items():
        (DATA_DIR / name).write_bytes(content)


# --------------------------------------------------------------------------
# Checks, on the files as written
# --------------------------------------------------------------------------

def read(name: str) -> bytes:
    return (DATA_DIR / name).read_bytes()


def crlf_lines(name: str) -> list[str]:
    content = read(name).decode("ascii")
    assert content.endswith("\r\n"), name
    lines = content.split("\r\n")[:-1]
    assert all("\r" not in line and "\n" not in line for line in lines), name
    return lines


def check_catalogue() -> list[str]:
    lines = crlf_lines("EFFECT_LIST")
    assert len(lines) == 64, len(lines)
    names = []
    for number, line in enumerate(lines):
        prefix, name = line.split(":", 1)
        assert prefix == f"{number:X}", line
        names.append(name)
    assert names[0] == EMPTY_EFFECT_NAME
    effects = names[1:]
    assert len(set(effects)) == 63
    assert sum("-" in n for n in effects) == 1
    assert sum("+" in n for n in effects) >= 3
    assert sum("X" in n for n in effects) == 1
    assert sum("x" in n for n in effects) == 1
    assert sum(" " in n for n in effects) > 1
    assert set(IR_EFFECT_NAMES) <= set(effects)
    assert resource_name("Tolvane + IR Loader") == "Tolvane_plus_IR_Loader"
    return effects


def check_category_lists(effects: list[str]) -> None:
    listed = []
    for category in CATEGORIES:
        names = crlf_lines(category)
        assert len(names) == CATEGORY_SIZES[category], category
        assert all(name in effects for name in names), category
        listed += names
    assert len(listed) == 56 and len(set(listed)) == 56
    assert crlf_lines(IMPULSE_RESPONSE) == list(IR_EFFECT_NAMES)
    unlisted = [name for name in effects if name not in listed]
    assert len(unlisted) == 7 and OVERSIZED_EFFECT in unlisted


def check_resource_names(effects: list[str]) -> None:
    reserved = ["EFFECT_LIST", *CATEGORIES]
    reserved += [firmware_file(v) for v in range(1, len(FIRMWARE_SIZES) + 1)]
    reserved += [style_file(i) for i in range(len(LOOKS))]
    for name in effects:
        base = resource_name(name)
        reserved += [base, base + "_CTRLS", base + "_INFO"]
    upper = [name.upper() for name in reserved]
    assert len(set(upper)) == len(upper), "resource names collide"


def parse_descriptor(name: str) -> tuple[list[int], list[str], list[bytes]]:
    """Counts (P, S, M, R), the lines and each line's ending."""
    content = read(name)
    assert content.endswith(LF), name
    raw = content.split(LF)[:-1]
    endings = [CRLF if line.endswith(b"\r") else LF for line in raw]
    lines = [line.rstrip(b"\r").decode("ascii") for line in raw]
    assert all("\r" not in line for line in lines), name
    counts = lines[0]
    assert len(counts) in (3, 4) and all(c in "0123456789ABCDEF" for c in counts), name
    values = [int(c, 16) for c in counts] + ([0] if len(counts) == 3 else [])
    return values, lines[1:], endings


def check_descriptor(effect: Effect, image: bytes) -> tuple[str, int]:
    (p, s, m, r), lines, endings = parse_descriptor(descriptor_file(effect))
    n = p + s + m
    assert image[PARAMETER_COUNT_OFFSET] == n, effect.name
    if effect.name == OVERSIZED_EFFECT:
        assert f"{p:X}{s:X}{m:X}{r:X}" == OVERSIZED_COUNTS and len(lines) == n == 24
    else:
        assert 1 <= n <= 16 and r <= 4 and len(lines) == n + r, effect.name
    switches = lines[p:p + s]
    multis = lines[p + s:p + s + m]
    pots = lines[:p]
    assert all(":" not in pot and ";" not in pot and pot for pot in pots), effect.name
    assert all(";" in multi for multi in multis), effect.name
    colonless = [line for line in switches if ":" not in line]
    expected = [SWITCH_WITHOUT_POSITIONS[effect.name]] if effect.name in SWITCH_WITHOUT_POSITIONS else []
    assert colonless == expected, effect.name
    if all(e == CRLF for e in endings):
        style = "crlf"
    elif all(e == LF for e in endings):
        style = "lf"
    else:
        first_crlf = endings.index(CRLF)
        assert all(e == CRLF for e in endings[first_crlf:]), effect.name
        style = "mixed"
    return style, r


def check_descriptors(images: dict[str, bytes]) -> None:
    styles, readbacks, descriptor_bodies = [], set(), []
    for effect in EFFECTS:
        style, r = check_descriptor(effect, images[effect.name])
        styles.append(style)
        readbacks.add(r)
        descriptor_bodies.append(parse_descriptor(descriptor_file(effect))[1])
    assert readbacks == {0, 1, 2, 3, 4}
    assert styles.count("crlf") > len(styles) // 2 and "lf" in styles and "mixed" in styles
    first_lines = [read(descriptor_file(e)).split(LF)[0].rstrip(b"\r") for e in EFFECTS]
    assert b"7302" in [line for line, st in zip(first_lines, styles) if st == "mixed"]
    assert any(len(line) == 3 for line in first_lines)
    assert any(len(line) == 4 and line.endswith(b"0") for line in first_lines)
    assert b"A100" in first_lines
    everything = [line for lines in descriptor_bodies for line in lines]
    for required in ("Clipping:HARD:SOFT", "Low Track:ON:OFF", TAP, "Sample:OFF:ON@"):
        assert required in everything, required
    assert any(";;" in line for line in everything), "no selector with an empty position"


def check_images() -> dict[str, bytes]:
    images, sizes = {}, {}
    for number, effect in numbered_effects():
        text = read(effect_file(effect))
        assert text.endswith(CRLF) and text.count(LF) == 1
        hex_text = text[:-2].decode("ascii")
        assert hex_text == hex_text.upper() and len(hex_text) % 2 == 0
        image = bytes.fromhex(hex_text)
        size = len(image)
        assert IMAGE_MIN <= size <= IMAGE_MAX, effect.name
        assert image[0] == UPLOAD_CODE and struct.unpack(">H", image[1:3])[0] == size
        assert image[EFFECT_NUMBER_OFFSET] == number, effect.name
        check_addresses(effect, image)
        if effect.ir_slot is not None:
            check_ir_slot(effect.ir_slot, image)
        images[effect.name] = image
        sizes[effect.name] = size
    large = [name for name, size in sizes.items() if size > IMAGE_PAGE]
    assert len(large) == LARGE_IMAGE_COUNT, large
    assert IMAGE_PAGE in sizes.values() and IMAGE_MIN in sizes.values()
    assert sizes["Pitch Shifter"] == IMAGE_PAGE + 1 and sizes["Shimmer Reverb"] == IMAGE_MAX
    assert all(sizes[name] <= IMAGE_PAGE for name in IR_EFFECT_NAMES)
    assert any(struct.unpack(">H", img[3:5])[0] == 0 for img in images.values())
    return images


def check_addresses(effect: Effect, image: bytes) -> None:
    addresses = struct.unpack(">16H", image[ADDRESS_FIRST:ADDRESS_FIRST + 32])
    used = addresses[:min(effect.parameter_count, ADDRESS_SLOTS)]
    assert len(set(used)) == len(used), effect.name
    assert all(a < 0x2000 for a in used), effect.name


def check_ir_slot(slot: IrSlot, image: bytes) -> None:
    assert IMAGE_HEADER <= slot.offset and slot.end <= len(image)
    words = struct.unpack(f">{slot.words}I", image[slot.offset:slot.end])
    assert all(w >> 24 in (0x00, 0xFF) and (w >> 24 == 0xFF) == bool(w & 0x800000)
               for w in words)
    assert words[0] == 0x7FFFFF


def check_firmware() -> None:
    images = []
    for version, size in enumerate(FIRMWARE_SIZES, start=1):
        image = read(firmware_file(version))
        assert len(image) == size and FLASH_BASE + size <= VERSION_RECORD
        words = struct.unpack(f"<{VECTOR_COUNT}I", image[:4 * VECTOR_COUNT])
        assert words[0] == INITIAL_STACK
        for vector in words[1:]:
            assert vector & 1 and FLASH_BASE <= vector - 1 < FLASH_BASE + size
        images.append(image)
    assert len(set(images)) == len(images)


def check_looks() -> None:
    sheets = [read(style_file(i)).decode("ascii") for i in range(len(LOOKS))]
    assert len(set(sheets)) == 8
    required = ("QMainWindow", "QMenuBar", "QMenu", "QPushButton", "QLabel",
                "QListWidget::item:selected", "QListWidget::item:disabled",
                "QSlider::groove", "QComboBox", "QCheckBox", "QRadioButton",
                "QPlainTextEdit", "QProgressBar", "SwitchButton", ":disabled")
    for index, sheet in enumerate(sheets):
        assert sheet.startswith("/* Korvo Editor look"), index
        assert sheet.count("{") == sheet.count("}"), index
        assert "$" not in sheet, index
        assert all(selector in sheet for selector in required), index


def check_info_pages() -> None:
    pages = [e for e in EFFECTS if e.info]
    assert len(EFFECTS) // 4 <= len(pages) <= len(EFFECTS) // 2
    for effect in pages:
        page = read(info_file(effect)).decode("ascii")
        assert "<title>" in page and "<ul>" in page
        assert "http" not in page and "<script" not in page


def check_folder() -> None:
    on_disk = [p.name for p in DATA_DIR.iterdir()]
    assert all(read(name).isascii() for name in on_disk if not name.startswith("Firmware_"))


def check_data() -> None:
    effects = check_catalogue()
    assert effects == [e.name for e in EFFECTS]
    check_category_lists(effects)
    check_resource_names(effects)
    images = check_images()
    check_descriptors(images)
    check_firmware()
    check_looks()
    check_info_pages()
    check_folder()


def main() -> None:
    files = generated_files()
    write_data(files)
    check_data()
    print(f"wrote {len(files)} files to {DATA_DIR}")


if __name__ == "__main__":
    main()
