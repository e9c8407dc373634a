/*
 * Builds record types field by field and sizes one record by summing its field sizes.
 */
#include "media/usm/vyxUSMType.h"

void CUSMType::AddField(const std::string& name, int size) {
    CUSMField field;
    field.kind = CUSMField::kFixed;
    field.name = name;
    field.size = size;
    m_fields.Add(std::move(field));
}

void CUSMType::AddDataField(const std::string& name, const std::string& lengthField) {
    CUSMField field;
    field.kind = CUSMField::kData;
    field.name = name;
    // Only the pointer's bytes count toward the record size, whatever the length of the data.
    field.size = static_cast<int>(sizeof(void*));
    field.lengthField = lengthField;
    m_fields.Add(std::move(field));
}

// Fields of 4 and 2 bytes plus one data field give 6 + sizeof(void*).
int CUSMType::GetRecordSize() const {
    int size = 0;
    for (const CUSMField& field : m_fields) size += field.size;
    return size;
}
