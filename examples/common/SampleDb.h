#pragma once
// The sample database of the examples and the benchmark: customers in
// regions and their orders, with fixed contents for a given order count.
#include <QString>

namespace kiv::examples {

// Creates (or replaces) the SQLite database FileName with OrderCount orders
// over OrderCount / 15 customers (at least 20) in six regions. The same
// count always gives the same rows. Raises kiv::Exception on failure.
void CreateSampleDatabase(const QString& fileName, int orderCount);

// Creates (or replaces) a sample database of one order whose customer's
// notes hold WordCount words: the long-memo case of the benchmark.
void CreateLongMemoDatabase(const QString& fileName, int wordCount);

} // namespace kiv::examples
