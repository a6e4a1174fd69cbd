RE file, version 015a, key size 30, 212-byte records, 24 keys
Record 1 key [N000000204            0    0 1   ]
  StoredKey: [!(@N000000204        \x01\x01  \x01\x01]
  KeyText: [N000000204            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20240212
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 2 key [N000000204            0    0 2   ]
  StoredKey: [!(@N000000204        \x01\x01  \x01\x02]
  KeyText: [N000000204            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20240212
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 3 key [N000000204            0    0 3   ]
  StoredKey: [!(@N000000204        \x01\x01  \x01\x03]
  KeyText: [N000000204            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20240212
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 4 key [N000000204            0J   0 1   ]
  StoredKey: [!(@N000000204        \x01\x02  \x01\x01]
  KeyText: [N000000204            0J   0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20240212
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 5 key [N000000204            0J   0 2   ]
  StoredKey: [!(@N000000204        \x01\x02  \x01\x02]
  KeyText: [N000000204            0J   0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20240212
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 6 key [N000000204            0J   0 3   ]
  StoredKey: [!(@N000000204        \x01\x02  \x01\x03]
  KeyText: [N000000204            0J   0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240112
  Date47: 20240212
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 7 key [N000000202            0    0 1   ]
  StoredKey: [/EJN000000202        \x01\x01  \x01\x01]
  KeyText: [N000000202            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240108
  Date47: 20240408
  CededRatio: 0.2500000
  CededAmount: 0
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [RAT00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 8 key [N000000202            0    0 2   ]
  StoredKey: [/EJN000000202        \x01\x01  \x01\x02]
  KeyText: [N000000202            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 375000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240108
  Date47: 20240408
  CededRatio: 0.3750000
  CededAmount: 0
  Number55: 375000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [RAT01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 9 key [N000000202            0    0 3   ]
  StoredKey: [/EJN000000202        \x01\x01  \x01\x03]
  KeyText: [N000000202            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 375000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240108
  Date47: 20240408
  CededRatio: 0.3750000
  CededAmount: 0
  Number55: 375000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [RAT02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 10 key [N000000203            0    0 1   ]
  StoredKey: [H`EN000000203        \x01\x01  \x01\x01]
  KeyText: [N000000203            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20250110
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 11 key [N000000203            0    0 2   ]
  StoredKey: [H`EN000000203        \x01\x01  \x01\x02]
  KeyText: [N000000203            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 125000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20250110
  CededAmount: 125000
  Number55: 125000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 12 key [N000000203            0    0 3   ]
  StoredKey: [H`EN000000203        \x01\x01  \x01\x03]
  KeyText: [N000000203            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 125000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20250110
  CededAmount: 125000
  Number55: 125000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 13 key [N000000208            0    0 1   ]
  StoredKey: [XA,N000000208        \x01\x01  \x01\x01]
  KeyText: [N000000208            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 15 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240118
  Date47: 20250118
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 14 key [N000000208            0    0 2   ]
  StoredKey: [XA,N000000208        \x01\x01  \x01\x02]
  KeyText: [N000000208            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 15 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 25000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240118
  Date47: 20250118
  CededAmount: 25000
  Number55: 25000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 15 key [N000000208            0    0 3   ]
  StoredKey: [XA,N000000208        \x01\x01  \x01\x03]
  KeyText: [N000000208            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 15 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 25000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240118
  Date47: 20250118
  CededAmount: 25000
  Number55: 25000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 16 key [N000000209            0    0 1   ]
  StoredKey: [d\x5C'N000000209        \x01\x01  \x01\x01]
  KeyText: [N000000209            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240119
  Date47: 20250119
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 17 key [N000000209            0    0 2   ]
  StoredKey: [d\x5C'N000000209        \x01\x01  \x01\x02]
  KeyText: [N000000209            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 25000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240119
  Date47: 20250119
  CededAmount: 25000
  Number55: 25000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 18 key [N000000209            0    0 3   ]
  StoredKey: [d\x5C'N000000209        \x01\x01  \x01\x03]
  KeyText: [N000000209            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 25000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240119
  Date47: 20250119
  CededAmount: 25000
  Number55: 25000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 19 key [N000000201            0    0 1   ]
  StoredKey: [v*ON000000201        \x01\x01  \x01\x01]
  KeyText: [N000000201            0    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 20 key [N000000201            0    0 2   ]
  StoredKey: [v*ON000000201        \x01\x01  \x01\x02]
  KeyText: [N000000201            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 375000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 375000
  Number55: 375000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 21 key [N000000201            0    0 3   ]
  StoredKey: [v*ON000000201        \x01\x01  \x01\x03]
  KeyText: [N000000201            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 375000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 375000
  Number55: 375000
  Byte59: value 3, flags 100000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 22 key [N000000201            0    1 1   ]
  StoredKey: [v*ON000000201        \x01\x01  \x02\x01]
  KeyText: [N000000201            0    1 1]
  RiderNumber: 1
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 23 key [N000000201            0    1 2   ]
  StoredKey: [v*ON000000201        \x01\x01  \x02\x02]
  KeyText: [N000000201            0    1 2]
  RiderNumber: 1
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 75000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 75000
  Number55: 75000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 24 key [N000000201            0    1 3   ]
  StoredKey: [v*ON000000201        \x01\x01  \x02\x03]
  KeyText: [N000000201            0    1 3]
  RiderNumber: 1
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 75000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 75000
  Number55: 75000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 00 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
