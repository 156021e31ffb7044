// ICU's common data, as an empty package. The hook uses only the case mapping
// and White_Space tables compiled into ICU's common library, so the 30 MB data
// archive would only make every start of the program read a larger file.
// Should a lookup ever reach for data, ICU finds none and reports an error.
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace {

// A common-data package ("CmnD"): the data header, then a table of contents
// that lists no items.
struct EmptyCommonData {
  std::uint16_t header_size;
  std::uint8_t magic[2];
  UDataInfo info;
  std::uint8_t padding[8];
  std::uint32_t item_count;
};
static_assert(sizeof(EmptyCommonData) == 36);

}  // namespace

extern "C" {
alignas(16) extern const EmptyCommonData U_ICUDATA_ENTRY_POINT;
alignas(16) const EmptyCommonData U_ICUDATA_ENTRY_POINT = {
    32,
    {0xda, 0x27},
    {sizeof(UDataInfo), 0, U_IS_BIG_ENDIAN, U_CHARSET_FAMILY, U_SIZEOF_UCHAR, 0, {'C', 'm', 'n', 'D'}, {1, 0, 0, 0},
     {3, 0, 0, 0}},
    {},
    0,
};
}
