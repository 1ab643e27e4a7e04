/*
 * Reads, through TagLib, the pictures and text fields of an input file that libsndfile did not
 * read, and after libsndfile has written an output file, edits that file's head. addFileTags fills
 * a Tags before writing. finishFileTags runs once the audio and libsndfile's own tags are complete
 * and chooses its work by major format: an MP3 gets a new ID3v2.4 tag put in front, FLAC and Ogg
 * get their comment and pictures rebuilt, and RF64 or AIFF lose libsndfile's stamp on the software
 * field. Anything that cannot be kept goes into `notes`, and output streamed into a pipe gets only
 * noteUnfinishedTags.
 */
#include "audio/FileTags.h"
#include "files/Failure.h"
#include "files/FileHead.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <sndfile.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace
{
struct PropertyName
{
    const char* key;
    const char* property; // TagLib's name
};

// The text fields carried between Tags::text keys and TagLib property names; this one table
// decides both which fields are read back from an input and which go into an MP3's ID3 tag.
constexpr PropertyName propertyNames[] = {
    {"title", "TITLE"},     {"artist", "ARTIST"},    {"album", "ALBUM"},     {"tracknumber", "TRACKNUMBER"},
    {"date", "DATE"},       {"genre", "GENRE"},      {"comment", "COMMENT"}, {"copyright", "COPYRIGHT"},
    {"license", "LICENSE"}, {"software", "SOFTWARE"}};

// FLAC metadata block types, as they appear in the low seven bits of a block header, and the
// largest body that a block's 24-bit length field can hold (16,777,215 bytes).
constexpr int flacVorbisComment = 4;
constexpr int flacPadding = 1;
constexpr int flacPicture = 6;
constexpr size_t flacBlockLimit = (1u << 24) - 1;

TagLib::String toTagLib(const juce::String& text)
{
    return {text.toRawUTF8(), TagLib::String::UTF8};
}

juce::String fromTagLib(const TagLib::String& text)
{
    return juce::String::fromUTF8(text.toCString(true));
}

TagLib::ByteVector bytesOf(const juce::MemoryBlock& block)
{
    return {static_cast<const char*>(block.getData()), (unsigned int)block.getSize()};
}

juce::MemoryBlock blockOf(const TagLib::ByteVector& bytes)
{
    return {bytes.data(), bytes.size()};
}

bool holdsPictures(const SoundFormat& format)
{
    return format.majorFormat == SF_FORMAT_MPEG || format.majorFormat == SF_FORMAT_FLAC ||
           format.majorFormat == SF_FORMAT_OGG;
}

juce::String picturesLeftOut(const Tags& tags)
{
    const auto count = tags.pictures.size();
    // One picture reads as "the picture (cover art) was left out", and three read as "3 pictures
    // (cover art) were left out".
    return count == 1 ? juce::String("the picture (cover art) was left out")
                      : juce::String((int)count) + " pictures (cover art) were left out";
}

void notePicturesNotHeld(const SoundFormat& format, const Tags& tags, juce::StringArray& notes)
{
    // Only formats outside holdsPictures get this note, so it never appears together with the pipe
    // note in noteUnfinishedTags.
    if (!holdsPictures(format) && !tags.pictures.empty())
        notes.add(picturesLeftOut(tags) + ": " + format.name +
                  " holds no pictures; write FLAC, MP3, Ogg or Opus to keep them");
}

// ---- reading

// A file opened read-only by the TagLib class for its kind.
struct TaggedFile
{
    // Declared before `file` so that it outlives it: members are destroyed in reverse order, and
    // the TagLib file reads through this stream.
    std::unique_ptr<TagLib::FileStream> stream;
    std::unique_ptr<TagLib::File> file;
};

// Builds TagLib's class for `kind` over `stream` and passes false so that audio properties are not
// read. Kinds with no class here give null, so addFileTags leaves their tags as they are. An Ogg
// stream is tried as Vorbis first and opened again as Opus when Vorbis does not parse it.
std::unique_ptr<TagLib::File> openKind(TagLib::IOStream* stream, Kind kind)
{
    auto* frames = TagLib::ID3v2::FrameFactory::instance();
    switch (kind)
    {
    case Kind::wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    case Kind::aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
    case Kind::flac:
        return std::make_unique<TagLib::FLAC::File>(stream, frames, false);
    case Kind::mp3:
        return std::make_unique<TagLib::MPEG::File>(stream, frames, false);
    case Kind::ogg:
    {
        auto vorbis = std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
        if (vorbis->isValid())
            return vorbis;
        return std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
    }
    case Kind::unknown:
    case Kind::rf64:
    case Kind::au:
    case Kind::caf:
    case Kind::w64:
    case Kind::mp4:
        break;
    }
    return nullptr;
}

// Opens the file read-only. A stream that fails to open, or a file that TagLib finds invalid,
// leaves `file` null, which callers take to mean there are no tags to add.
TaggedFile openTagged(const juce::File& path, Kind kind)
{
    TaggedFile tagged;
    tagged.stream = std::make_unique<TagLib::FileStream>(path.getFullPathName().toRawUTF8(), true);
    if (tagged.stream->isOpen())
        tagged.file = openKind(tagged.stream.get(), kind);
    if (tagged.file && !tagged.file->isValid())
        tagged.file.reset();
    return tagged;
}

void addId3Pictures(const TagLib::ID3v2::Tag* tag, std::vector<TagPicture>& pictures)
{
    if (tag == nullptr)
        return;
    for (auto* frame : tag->frameList("APIC"))
        if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
            pictures.push_back({(int)picture->type(), fromTagLib(picture->mimeType()),
                                fromTagLib(picture->description()), blockOf(picture->picture())});
}

void addFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& list, std::vector<TagPicture>& pictures)
{
    for (const auto* picture : list)
        pictures.push_back({(int)picture->type(), fromTagLib(picture->mimeType()),
                            fromTagLib(picture->description()), blockOf(picture->data())});
}

// Pictures come from the ID3v2 tag of an MP3, or of a WAV or AIFF that carries one, from FLAC's
// picture blocks, or from an Ogg file's XiphComment. The casts are tried in this order and the
// first match wins.
std::vector<TagPicture> picturesOf(TagLib::File& file)
{
    std::vector<TagPicture> pictures;
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(&file))
        addId3Pictures(mp3->ID3v2Tag(), pictures);
    else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(&file))
        addId3Pictures(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr, pictures);
    else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(&file))
        addId3Pictures(aiff->hasID3v2Tag() ? aiff->tag() : nullptr, pictures);
    else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(&file))
        addFlacPictures(flac->pictureList(), pictures);
    else if (auto* comment = dynamic_cast<TagLib::Ogg::XiphComment*>(file.tag()))
        addFlacPictures(comment->pictureList(), pictures);
    return pictures;
}

// The first value under `property`, or under `alias` (FLAC and Ogg keep a comment as DESCRIPTION).
juce::String firstValue(const TagLib::PropertyMap& properties, const char* property, const char* alias)
{
    for (const char* name : {property, alias})
        if (name != nullptr)
            if (auto found = properties.find(name); found != properties.end() && !found->second.isEmpty())
                return fromTagLib(found->second.front());
    return {};
}

// Fills only the keys that `tags` lacks, so values that libsndfile already read are kept.
// `software` is never copied from the input, and an empty or missing comment falls back to
// DESCRIPTION.
void addMissingText(const TagLib::PropertyMap& properties, Tags& tags)
{
    for (const auto& name : propertyNames)
    {
        const juce::String key = name.key;
        if (key == "software" || tags.text.count(key) != 0)
            continue;
        const auto value = firstValue(properties, name.property, key == "comment" ? "DESCRIPTION" : nullptr);
        if (value.isNotEmpty())
            tags.text[key] = value;
    }
}

// ---- writing

TagLib::ID3v2::AttachedPictureFrame* id3PictureOf(const TagPicture& picture)
{
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame; // owned by the tag it is added to
    frame->setTextEncoding(TagLib::String::UTF8);
    // The picture type number is passed through unchanged as TagLib's enum, just as picturesOf
    // read it.
    frame->setType((TagLib::ID3v2::AttachedPictureFrame::Type)picture.type);
    frame->setMimeType(toTagLib(picture.mimeType));
    frame->setDescription(toTagLib(picture.description));
    frame->setPicture(bytesOf(picture.data));
    return frame;
}

TagLib::FLAC::Picture* flacPictureOf(const TagPicture& picture)
{
    auto* flac = new TagLib::FLAC::Picture; // owned by whoever it is handed to
    flac->setType((TagLib::FLAC::Picture::Type)picture.type);
    flac->setMimeType(toTagLib(picture.mimeType));
    flac->setDescription(toTagLib(picture.description));
    flac->setData(bytesOf(picture.data));
    return flac;
}

// An ID3v2.4 tag in UTF-8 with the format's text fields and every picture.
TagLib::ByteVector id3TagOf(const SoundFormat& format, const Tags& tags)
{
    TagLib::PropertyMap properties;
    const auto kept = format.tags();
    // A field goes in only when `tags` has it and format.tags() lists it; `software` is stored
    // under TagLib's ENCODING property rather than SOFTWARE.
    for (const auto& name : propertyNames)
        if (auto found = tags.text.find(name.key); found != tags.text.end() && kept.contains(name.key))
        {
            const char* property = juce::String(name.key) == "software" ? "ENCODING" : name.property;
            properties.insert(property, TagLib::StringList(toTagLib(found->second)));
        }
    TagLib::ID3v2::Tag tag;
    tag.setProperties(properties);
    // setProperties creates the text and comment frames in its own default encoding, so each one
    // is switched to UTF-8 afterwards to keep the rendered v2.4 tag UTF-8 throughout.
    for (auto* frame : tag.frameList())
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame))
            text->setTextEncoding(TagLib::String::UTF8);
        else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame))
            comment->setTextEncoding(TagLib::String::UTF8);
    for (const auto& picture : tags.pictures)
        tag.addFrame(id3PictureOf(picture));
    return tag.render(TagLib::ID3v2::v4);
}

void finishMp3(const juce::File& written, const SoundFormat& format, const Tags& tags)
{
    // With neither text nor pictures nothing is rendered, and the file stays as libsndfile left
    // it.
    if (tags.text.empty() && tags.pictures.empty())
        return;
    // Passing a head length of 0 puts the rendered tag in front of the existing bytes without
    // dropping any of them.
    replaceFileHead(written, 0, blockOf(id3TagOf(format, tags)));
}

// `field`: where libsndfile put the software field (Opus: ENCODER).
void setSoftware(TagLib::Ogg::XiphComment& comment, const Tags& tags, const char* field = "SOFTWARE")
{
    // addField with replace set drops any value already under `field`, so libsndfile's own text
    // there is replaced by the given value.
    if (auto found = tags.text.find("software"); found != tags.text.end())
        comment.addField(field, toTagLib(found->second), true);
}

struct FlacBlock
{
    int type;
    TagLib::ByteVector body;
};

// The metadata blocks at the start of a FLAC file; `length` is where its frames start.
std::vector<FlacBlock> readFlacMetadata(const juce::File& file, juce::int64& length)
{
    // Reads 64 KiB, then 256 KiB, 1 MiB and so on, until the block marked last lies wholly inside
    // the bytes read. Each try parses again from byte 4, just past the fLaC marker.
    for (size_t want = 1 << 16;; want *= 4)
    {
        const auto head = readFileHead(file, want);
        const auto* bytes = static_cast<const unsigned char*>(head.getData());
        if (head.getSize() < 4 || std::memcmp(bytes, "fLaC", 4) != 0)
            throw Failure("cannot tag " + file.getFullPathName() + ": it is not FLAC");
        std::vector<FlacBlock> blocks;
        size_t at = 4;
        for (bool last = false; !last && at + 4 <= head.getSize();)
        {
            // Each block header is one byte (bit 7 marks the last block, the low seven bits give
            // the type) followed by a 24-bit big-endian body size: 0x00 0x01 0x00 gives 256. A
            // block cut off by the end of the head stops this pass so that a larger read can be
            // tried.
            const size_t size = ((size_t)bytes[at + 1] << 16) | ((size_t)bytes[at + 2] << 8) | bytes[at + 3];
            if (at + 4 + size > head.getSize())
                break;
            last = (bytes[at] & 0x80) != 0;
            blocks.push_back(
                {bytes[at] & 0x7f, {reinterpret_cast<const char*>(bytes) + at + 4, (unsigned int)size}});
            at += 4 + size;
            if (last)
            {
                // `length` is the byte where the audio frames begin, which is the size of the
                // header that the rewrite replaces.
                length = (juce::int64)at;
                return blocks;
            }
        }
        // A head shorter than the amount asked for is the whole file, so a missing last block
        // means the header really is cut short and no larger read would help.
        if (head.getSize() < want)
            throw Failure("cannot tag " + file.getFullPathName() + ": its FLAC header is cut short");
    }
}

// Writes the blocks back in their order behind the fLaC marker and sets the last flag only on the
// final block, so appending a block moves the flag onto it.
juce::MemoryBlock renderFlacMetadata(const std::vector<FlacBlock>& blocks)
{
    juce::MemoryOutputStream out;
    out.write("fLaC", 4);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto size = blocks[i].body.size();
        const unsigned char header[] = {(unsigned char)((i + 1 == blocks.size() ? 0x80 : 0) | blocks[i].type),
                                        (unsigned char)(size >> 16), (unsigned char)(size >> 8),
                                        (unsigned char)size};
        out.write(header, sizeof(header));
        out.write(blocks[i].body.data(), size);
    }
    return out.getMemoryBlock();
}

void finishFlac(const juce::File& written, const Tags& tags, juce::StringArray& notes)
{
    // Only the software field and pictures are rewritten here; all other text stays as libsndfile
    // wrote it.
    if (tags.text.count("software") == 0 && tags.pictures.empty())
        return;
    juce::int64 length = 0;
    auto blocks = readFlacMetadata(written, length);
    // Each Vorbis comment block is parsed, given the software value and rendered without a framing
    // bit, and it keeps its place in the block list.
    for (auto& block : blocks)
        if (block.type == flacVorbisComment)
        {
            TagLib::Ogg::XiphComment comment(block.body);
            setSoftware(comment, tags);
            block.body = comment.render(false);
        }
    for (const auto& picture : tags.pictures)
    {
        const std::unique_ptr<TagLib::FLAC::Picture> flac(flacPictureOf(picture));
        auto body = flac->render();
        // A picture whose rendered body exceeds flacBlockLimit cannot be sized in 24 bits, so it
        // is skipped and noted with its data size in whole MiB (the byte count shifted right by
        // 20).
        if (body.size() > flacBlockLimit)
            notes.add("a picture of " + juce::String((int)(picture.data.getSize() >> 20)) +
                      " MiB was left out: FLAC holds pictures up to 16 MiB");
        else
            blocks.push_back({flacPicture, body});
    }
    auto metadata = renderFlacMetadata(blocks);
    // Example: an old header of 8192 bytes and new metadata of 8000 bytes leave room for 192, so a
    // padding block of 188 zero bytes plus its 4-byte header makes the new header exactly 8192.
    // When the room is under 4, which includes a header that grew, no padding is added and the
    // header's size changes.
    if (const auto room = length - (juce::int64)metadata.getSize(); room >= 4)
    {
        // Padding where the header shrank, so that the audio need not move.
        blocks.push_back({flacPadding, TagLib::ByteVector((unsigned int)(room - 4), 0)});
        metadata = renderFlacMetadata(blocks);
    }
    replaceFileHead(written, length, metadata);
}

void finishOgg(const juce::File& written, bool opus, const Tags& tags)
{
    if (tags.text.count("software") == 0 && tags.pictures.empty())
        return;
    // The whole file is read into memory and edited by TagLib inside a ByteVectorStream;
    // afterwards the stream's contents replace all of the original bytes.
    const auto whole = readFileHead(written, std::numeric_limits<size_t>::max());
    TagLib::ByteVectorStream stream(bytesOf(whole));
    auto file = openKind(&stream, Kind::ogg);
    auto* comment = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag());
    // The reopened file must be the kind asked for. `opus` comes from the .opus extension, so a
    // Vorbis stream where Opus was expected, or the reverse, fails as unreadable.
    if (!file->isValid() || comment == nullptr ||
        (dynamic_cast<TagLib::Ogg::Opus::File*>(file.get()) != nullptr) != opus)
        throw Failure("cannot tag " + written.getFullPathName() + ": TagLib cannot read it");
    setSoftware(*comment, tags, opus ? "ENCODER" : "SOFTWARE");
    for (const auto& picture : tags.pictures)
        comment->addPicture(flacPictureOf(picture));
    // save writes only into the in-memory stream; the file on disk changes at replaceFileHead.
    if (!file->save())
        throw Failure("cannot tag " + written.getFullPathName() + ": TagLib cannot write it");
    replaceFileHead(written, (juce::int64)whole.getSize(), blockOf(*stream.data()));
}

// libsndfile writes the software field of WAV (ISFT) and AIFF (APPL) with " (libsndfile-X.Y.Z)"
// added; that is overwritten with zeros, which end the text where the value given ends.
void unstampSoftware(const juce::File& written, const Tags& tags)
{
    const auto found = tags.text.find("software");
    if (found == tags.text.end())
        return;
    // Only the first 64 KiB are searched, and of those only the bytes before the data chunk when
    // one is found, so audio bytes that happen to match stay untouched.
    auto head = readFileHead(written, 1 << 16);
    const auto dataChunk = findDataChunk(head, sniff(head));
    const auto headerEnd = dataChunk.offset < 0 ? head.getSize() : (size_t)dataChunk.offset;
    const std::string value = found->second.toStdString();
    const std::string stamped = value + " (libsndfile-";
    auto* bytes = static_cast<char*>(head.getData());
    const std::string_view header(bytes, headerEnd);
    // Example: a 5-byte value found at `at` keeps bytes at through at+4 and zeros everything from
    // at+5 through the closing parenthesis. If either the stamp or the parenthesis is missing, the
    // file is left unchanged.
    const auto at = header.find(stamped);
    const auto end = at == std::string_view::npos ? at : header.find(')', at + stamped.size());
    if (end == std::string_view::npos)
        return;
    std::memset(bytes + at + value.size(), 0, end + 1 - at - value.size());
    // The edited head is written back at its own length, so the file's size stays the same.
    replaceFileHead(written, (juce::int64)head.getSize(), head);
}
} // namespace

void addFileTags(const juce::File& path, Kind kind, Tags& tags)
{
    const auto tagged = openTagged(path, kind);
    if (!tagged.file)
        return;
    addMissingText(tagged.file->properties(), tags);
    tags.pictures = picturesOf(*tagged.file);
}

void finishFileTags(const juce::File& written, const SoundFormat& format, const Tags& tags,
                    juce::StringArray& notes)
{
    // Only the RF64 and AIFF major formats get the software stamp removed. Majors not listed
    // change nothing on disk and get only the picture note.
    switch (format.majorFormat)
    {
    case SF_FORMAT_MPEG:
        finishMp3(written, format, tags);
        break;
    case SF_FORMAT_FLAC:
        finishFlac(written, tags, notes);
        break;
    case SF_FORMAT_OGG:
        // Opus is told apart from Vorbis by the format's extension, since both share the OGG major
        // format.
        finishOgg(written, juce::String(format.extension) == "opus", tags);
        break;
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
        unstampSoftware(written, tags);
        break;
    default:
        break;
    }
    notePicturesNotHeld(format, tags, notes);
}

// Formats that could hold pictures still lose them here, because adding pictures needs the
// finished file; the other formats get the usual not-held note instead.
void noteUnfinishedTags(const SoundFormat& format, const Tags& tags, juce::StringArray& notes)
{
    if (holdsPictures(format) && !tags.pictures.empty())
        notes.add(picturesLeftOut(tags) + ": " + format.name +
                  " written into a pipe cannot take pictures; write it to a file to keep them");
    notePicturesNotHeld(format, tags, notes);
}
