// A named record type: its fields in order. Readers declare the layout they want in memory; files
// carry the layout they were written with.
#pragma once

#include <string>

#include "media/usm/vyxUSMField.h"
#include "media/usm/vyxUSMList.h"

class CUSMType {
public:
    explicit CUSMType(std::string name) : m_name(std::move(name)) {}

    void AddField(const std::string& name, int size);
    // A data field: its slot in memory holds a pointer to the bytes, which the reader allocates with
    // new[] with one NUL after them and the caller deletes with delete[] (a null pointer for empty data).
    void AddDataField(const std::string& name, const std::string& lengthField);
    void AddStoredField(CUSMField field) { m_fields.Add(std::move(field)); }

    const std::string& GetName() const { return m_name; }
    const CUSMList<CUSMField>& GetFields() const { return m_fields; }
    // The bytes of one record in memory: the fields packed in order, without alignment.
    int GetRecordSize() const;

private:
    std::string m_name;
    CUSMList<CUSMField> m_fields;
};
