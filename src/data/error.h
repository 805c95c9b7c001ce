#pragma once
// Errors of the data layer. Expected outcomes (end of file, not found, a
// duplicate key, a lock held too long) are Result values of the operations;
// these exceptions are for work that cannot go on: a lost or refused company
// file, a disk error, a value that does not fit its field, a misuse of the
// API (a field of another file, an unknown name). Every message names what a
// user needs: the company path, the file, the key, the field.
#include <stdexcept>
#include <string>

namespace sa::data {

class DataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The company file cannot be used: missing, not an SA company, made by a
// newer SA, unreadable. The message names the path.
class CompanyError : public DataError {
  public:
    using DataError::DataError;
};

// A value refused by a field ("ANS:AMT_P01: 1234567890.00 does not fit 11.2").
class FieldValueError : public DataError {
  public:
    using DataError::DataError;
};

}  // namespace sa::data
