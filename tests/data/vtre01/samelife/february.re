RE file, version 015a, key size 27, 212-byte records, 9 keys
Record 1 key [L000000301            0    0 1]
  StoredKey: [w)PL000000301        \x01\x01  \x01\x01]
  KeyText: [L000000301            0    0 1]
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
  Byte59: value 3, flags 100010
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 2 key [L000000301            0    0 2]
  StoredKey: [w)PL000000301        \x01\x01  \x01\x02]
  KeyText: [L000000301            0    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 100010
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 3 key [L000000301            0    0 3]
  StoredKey: [w)PL000000301        \x01\x01  \x01\x03]
  KeyText: [L000000301            0    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 01 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240105
  Date47: 20250105
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 100010
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 4 key [L000000301            1    0 1]
  StoredKey: [w)PL000000301        \x02\x01  \x01\x01]
  KeyText: [L000000301            1    0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 02 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240210
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 5 key [L000000301            1    0 2]
  StoredKey: [w)PL000000301        \x02\x01  \x01\x02]
  KeyText: [L000000301            1    0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 02 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240210
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 6 key [L000000301            1    0 3]
  StoredKey: [w)PL000000301        \x02\x01  \x01\x03]
  KeyText: [L000000301            1    0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 02 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240210
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 7 key [L000000301            1J   0 1]
  StoredKey: [w)PL000000301        \x02\x02  \x01\x01]
  KeyText: [L000000301            1J   0 1]
  RiderNumber: 0
  CessionNumber: 1
  CedingCompanyCode: [ZZ]
  TypeLetters: OO
  Status: 02 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 250000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240210
  CededAmount: 250000
  Number55: 250000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC00ZZ01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 8 key [L000000301            1J   0 2]
  StoredKey: [w)PL000000301        \x02\x02  \x01\x02]
  KeyText: [L000000301            1J   0 2]
  RiderNumber: 0
  CessionNumber: 2
  CedingCompanyCode: [AA]
  TypeLetters: OO
  Status: 02 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240210
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC01AA01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
Record 9 key [L000000301            1J   0 3]
  StoredKey: [w)PL000000301        \x02\x02  \x01\x03]
  KeyText: [L000000301            1J   0 3]
  RiderNumber: 0
  CessionNumber: 3
  CedingCompanyCode: [BB]
  TypeLetters: OO
  Status: 02 00 00 00 00 00 00 00 00 00
  Number32: 0
  Number36: 175000
  Byte40: 0
  Value41: 0 flag 1
  Date43: 20240110
  Date47: 20240210
  CededAmount: 175000
  Number55: 175000
  Byte59: value 3, flags 000000
  Byte60: 0 flag 0
  Amount61: 0.00
  Text63: [                         ]
  Date88: 0
  TreatyKey: [ABC02BB01 ]
  ChangeStamp: 61 62 63 00 1E 0A 0F 02 7C 05 00 01 61 62 63 00 1E 0A 0F 02 7C 05 00 0D 06 0D 06
